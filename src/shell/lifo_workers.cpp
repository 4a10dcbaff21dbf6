#include "shell/lifo_workers.h"

#include <algorithm>

namespace tavrek {

LifoWorkers::LifoWorkers(unsigned threads) {
  threads = std::max(threads, 1u);
  threads_.reserve(threads);
  for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { run(); });
}

LifoWorkers::~LifoWorkers() {
  {
    std::vector<Job> dropped;
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      dropped.swap(stack_);
    }
    // Gone before the wait for the running jobs, so that a running job may
    // wait on what a dropped one lets go of.
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void LifoWorkers::post(Job job) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    stack_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void LifoWorkers::run() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !stack_.empty(); });
      if (stopping_) return;
      job = std::move(stack_.back());
      stack_.pop_back();
    }
    job();
  }
}

}  // namespace tavrek
