// Events towards the page: each becomes a call of the bridge object's `emit`,
// delivered on the main loop in the order emitted.
#pragma once

#include <string>
#include <string_view>

#include "events/emitter.h"
#include "shell/main_queue.h"

namespace tavrek {

// The script that hands one event to the page's bridge object; `payload_json`
// is inserted as it is, since it is already a JSON text (and so a script value).
std::string emit_script(std::string_view event, std::string_view payload_json);

class PageEmitter : public Emitter {
 public:
  explicit PageEmitter(MainQueue& queue) : queue_(queue) {}
  void emit(std::string_view event, std::string payload_json) override;

 private:
  MainQueue& queue_;
};

}  // namespace tavrek
