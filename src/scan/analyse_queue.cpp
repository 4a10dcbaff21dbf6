/*
 * Runs the lanes under one mutex. The constructor sorts the order into lanes by need, next takes
 * the lane whose waiting head comes earliest in the order among those with room, and done releases
 * a need and wakes the waiters.
 */
#include "scan/analyse_queue.h"

namespace tavrek {

AnalyseQueue::AnalyseQueue(const std::vector<Item>& order, std::uint64_t small_budget, std::uint64_t large_budget)
    : small_{small_budget, {}}, large_{large_budget, {}} {
  for (std::size_t k = 0; k < order.size(); ++k) lane_for(order[k].need).items.emplace_back(k, order[k]);
}

AnalyseQueue::Lane& AnalyseQueue::lane_for(std::uint64_t need) {
  if (need < kUnheld) return unheld_;
  // With a small budget of 256 MiB, a need of 128 MiB or more goes to the large lane.
  return need >= small_.budget / 2 ? large_ : small_;
}

std::optional<AnalyseQueue::Item> AnalyseQueue::next() {
  std::unique_lock lock(mutex_);
  for (;;) {
    Lane* best = nullptr;
    bool left = false;
    for (Lane* lane : {&large_, &small_, &unheld_}) {
      if (!lane->has_next()) continue;
      left = true;
      const auto& [place, item] = lane->items[lane->next];
      if (lane->fits(item.need) && (!best || place < best->items[best->next].first)) best = lane;
    }
    if (best) {
      const Item item = best->items[best->next++].second;
      if (best->budget) best->held += item.need;
      return item;
    }
    if (!left) return std::nullopt;
    room_.wait(lock);
  }
}

void AnalyseQueue::done(const Item& item) {
  Lane& lane = lane_for(item.need);
  // The unheld lane never holds anything, so there is nothing to give back and no one to wake.
  if (!lane.budget) return;
  {
    std::lock_guard lock(mutex_);
    lane.held -= item.need;
  }
  room_.notify_all();
}

}  // namespace tavrek
