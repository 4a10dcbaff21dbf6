#include "scan/analyse_queue.h"

namespace tavrek {

AnalyseQueue::AnalyseQueue(std::vector<std::size_t> order, std::uint64_t small_budget, std::uint64_t large_budget)
    : order_(std::move(order)), small_{small_budget}, large_{large_budget} {}

std::optional<AnalyseQueue::Job> AnalyseQueue::next() {
  if (deferred_count_.load(std::memory_order_acquire) == 0) {
    const std::size_t k = next_.fetch_add(1, std::memory_order_relaxed);
    if (k < order_.size()) return Job{order_[k], std::nullopt};
  }
  std::unique_lock lock(mutex_);
  for (;;) {
    // Each lane's deferred files go out in the order they were deferred.
    bool small_seen = false, large_seen = false;
    for (auto it = deferred_.begin(); it != deferred_.end() && !(small_seen && large_seen); ++it) {
      const auto [index, need] = *it;
      Lane& lane = lane_for(need);
      bool& seen = &lane == &small_ ? small_seen : large_seen;
      if (seen) continue;
      seen = true;
      if (!lane.fits(need)) continue;
      deferred_.erase(it);
      deferred_count_.fetch_sub(1, std::memory_order_release);
      lane.held += need;
      --lane.waiting;
      return Job{index, need};
    }
    if (const std::size_t k = next_.fetch_add(1, std::memory_order_relaxed); k < order_.size()) {
      return Job{order_[k], std::nullopt};
    }
    if (deferred_.empty()) return std::nullopt;
    room_.wait(lock);
  }
}

bool AnalyseQueue::hold(std::size_t index, std::uint64_t need) {
  if (need < kUnheld) return true;
  std::lock_guard lock(mutex_);
  Lane& lane = lane_for(need);
  // A file already waiting in the lane goes first: else a stream of small needs
  // could keep a larger one out until the end of the scan.
  if (lane.waiting == 0 && lane.fits(need)) {
    lane.held += need;
    return true;
  }
  deferred_.emplace_back(index, need);
  deferred_count_.fetch_add(1, std::memory_order_release);
  ++lane.waiting;
  return false;
}

void AnalyseQueue::release(std::uint64_t held) {
  if (held < kUnheld) return;
  {
    std::lock_guard lock(mutex_);
    lane_for(held).held -= held;
  }
  room_.notify_all();
}

}  // namespace tavrek
