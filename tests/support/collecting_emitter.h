// An Emitter that keeps every event it is given, from any thread, and can run a
// hook on each one (on the emitting thread) so a test can act at a chosen moment
// of the code under test, such as setting Cancel when an event comes.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "events/emitter.h"

namespace tavrek::testing {

struct Event {
  std::string name;
  std::string payload;
  bool operator==(const Event&) const = default;
};

class CollectingEmitter final : public Emitter {
 public:
  using Hook = std::function<void(const Event&)>;

  void on_event(Hook hook) { hook_ = std::move(hook); }

  void emit(std::string_view event, std::string payload_json) override {
    Event e{std::string(event), std::move(payload_json)};
    if (hook_) hook_(e);
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(e));
  }

  std::vector<Event> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  // The payloads of one event, in the order they came.
  std::vector<std::string> payloads(std::string_view name) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& e : events_) {
      if (e.name == name) out.push_back(e.payload);
    }
    return out;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Event> events_;
  Hook hook_;
};

}  // namespace tavrek::testing
