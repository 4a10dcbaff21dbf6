// The asynchronous side of the command layer: a few threads for blocking work
// (scan bodies, detail previews), and a thread of its own for a task that
// occupies one for minutes (the cloud download).
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tavrek {

class TaskPool {
 public:
  explicit TaskPool(unsigned threads);
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  void submit(std::function<void()> job);

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// The process's pool for blocking work. It lives until the process ends: a job
// still running then (a long scan) is not waited for.
TaskPool& blocking_pool();

// Runs `job` on a new thread of its own, not waited for.
void spawn_task(std::function<void()> job);

}  // namespace tavrek
