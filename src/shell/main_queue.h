// Hands work from any thread to the GTK main loop, in the order it was posted.
//
// Two kinds of item: jobs (command replies, the command layer's own
// post_to_main) and pieces of script for the page (events). Consecutive script
// pieces are sent to the web view as one evaluation, so a burst of progress
// events costs one round trip to the page instead of one each; a job between
// them keeps its place in the order.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <variant>

namespace tavrek {

class MainQueue {
 public:
  MainQueue() = default;
  MainQueue(const MainQueue&) = delete;
  MainQueue& operator=(const MainQueue&) = delete;

  // May be called from any thread.
  void post(std::function<void()> job);
  void post_script(std::string script);

  // Where script pieces go; set on the main thread once the web view exists.
  // Until then script pieces are dropped, as the page could not hear them.
  void set_script_sink(std::function<void(std::string)> sink);

 private:
  using Item = std::variant<std::function<void()>, std::string>;
  void push(Item item);
  void drain();

  std::mutex mutex_;
  std::deque<Item> items_;
  bool scheduled_ = false;
  std::function<void(std::string)> sink_;  // main thread only
};

}  // namespace tavrek
