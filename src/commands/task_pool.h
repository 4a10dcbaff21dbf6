// The asynchronous side of the command layer: threads for blocking work (scan
// bodies, detail previews, the cloud download).
//
// A job starts at once: when no thread is idle the pool starts one more, up to
// a generous cap, so a slow preview never holds a scan back. A thread left idle
// for a while ends. Past the cap, jobs wait for the first thread to come free.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

namespace tavrek {

class TaskPool {
 public:
  struct Limits {
    std::size_t max_threads = 64;
    std::chrono::milliseconds idle_retire{30'000};
  };

  TaskPool() : TaskPool(Limits{}) {}
  explicit TaskPool(Limits limits);
  // Runs what is queued, then joins every thread the pool started.
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  void submit(std::function<void()> job);

  // Threads alive now, busy or idle.
  std::size_t threads();

 private:
  using Threads = std::list<std::thread>;
  void work(Threads::iterator self);
  void join_retired();

  const Limits limits_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
  Threads threads_;
  // Threads that have ended of idleness; joined by the next submit or at the end.
  std::vector<std::thread> retired_;
};

// The process's pool for blocking work. It lives until the process ends: the
// program ends by _exit, and a scan still running then is not waited for.
TaskPool& blocking_pool();

}  // namespace tavrek
