#include "commands/task_pool.h"

#include <algorithm>

namespace tavrek {

TaskPool::TaskPool(unsigned threads) {
  threads_.reserve(threads);
  for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

TaskPool::~TaskPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_all();
  for (auto& t : threads_) t.join();
}

void TaskPool::submit(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  ready_.notify_one();
}

void TaskPool::work() {
  while (true) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();
  }
}

TaskPool& blocking_pool() {
  // Never destroyed: joining at exit would wait for a running scan.
  static TaskPool* pool = new TaskPool(std::clamp(std::thread::hardware_concurrency() / 2, 2u, 4u));
  return *pool;
}

void spawn_task(std::function<void()> job) { std::thread(std::move(job)).detach(); }

}  // namespace tavrek
