// Events towards the page. The shell delivers them on its main loop; tests and
// the bench collect them. Emitting never fails from the caller's point of view.
#pragma once

#include <string>
#include <string_view>

namespace tavrek {

class Emitter {
 public:
  virtual ~Emitter() = default;
  // `payload_json` is the complete JSON text of the payload. May be called from any thread.
  virtual void emit(std::string_view event, std::string payload_json) = 0;
};

}  // namespace tavrek
