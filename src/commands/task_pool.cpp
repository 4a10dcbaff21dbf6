#include "commands/task_pool.h"

#include <system_error>
#include <utility>

namespace tavrek {

TaskPool::TaskPool(Limits limits) : limits_(limits) {}

TaskPool::~TaskPool() {
  Threads threads;
  std::vector<std::thread> retired;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    // No thread retires once stopping_ is set, so the lists are ours now.
    threads.swap(threads_);
    retired.swap(retired_);
  }
  ready_.notify_all();
  for (auto& t : retired) t.join();
  for (auto& t : threads) t.join();
}

void TaskPool::submit(std::function<void()> job) {
  join_retired();
  std::lock_guard lock(mutex_);
  jobs_.push_back(std::move(job));
  // Every queued job is owed a thread: an idle one that has not yet woken to
  // take an earlier job does not count for this one.
  if (jobs_.size() > idle_ && threads_.size() < limits_.max_threads) {
    // The new thread's first step takes the lock, so `self` is set before it runs.
    auto self = threads_.emplace(threads_.end());
    try {
      *self = std::thread([this, self] { work(self); });
      return;
    } catch (const std::system_error&) {
      // Out of threads: the job waits for one that is running to come free.
      threads_.erase(self);
    }
  }
  ready_.notify_one();
}

std::size_t TaskPool::threads() {
  std::lock_guard lock(mutex_);
  return threads_.size();
}

void TaskPool::join_retired() {
  std::vector<std::thread> retired;
  {
    std::lock_guard lock(mutex_);
    retired.swap(retired_);
  }
  for (auto& t : retired) t.join();
}

void TaskPool::work(Threads::iterator self) {
  std::unique_lock lock(mutex_);
  while (true) {
    if (!jobs_.empty()) {
      std::function<void()> job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      job();
      job = nullptr;  // what the job holds is let go of outside the lock
      lock.lock();
      continue;
    }
    if (stopping_) return;
    ++idle_;
    const bool woken = ready_.wait_for(lock, limits_.idle_retire, [this] { return stopping_ || !jobs_.empty(); });
    --idle_;
    if (!woken) {
      // This thread's own handle goes to the retired list; whoever takes the
      // lock next joins it, which waits only for this return.
      retired_.push_back(std::move(*self));
      threads_.erase(self);
      return;
    }
  }
}

TaskPool& blocking_pool() {
  static TaskPool* pool = new TaskPool();
  return *pool;
}

}  // namespace tavrek
