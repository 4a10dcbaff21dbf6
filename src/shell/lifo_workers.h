// A few threads that run jobs newest first.
//
// The card pictures of a grid are asked for as the user scrolls: the cards in
// view now matter, the ones scrolled past a moment ago much less. Taking the
// latest job first serves what is on the screen before what has left it, while
// the older jobs still run once the newer ones are done.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tavrek {

class LifoWorkers {
 public:
  using Job = std::move_only_function<void()>;

  // At least one thread.
  explicit LifoWorkers(unsigned threads);
  // Jobs not yet started are dropped (on the destroying thread); those running finish first.
  ~LifoWorkers();
  LifoWorkers(const LifoWorkers&) = delete;
  LifoWorkers& operator=(const LifoWorkers&) = delete;

  // May be called from any thread.
  void post(Job job);

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<Job> stack_;  // the newest at the back
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace tavrek
