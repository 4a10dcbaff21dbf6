#include "scan/analyse_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

namespace tavrek {
namespace {

constexpr std::uint64_t kMiB = 1 << 20;
using Item = AnalyseQueue::Item;

std::vector<Item> items(std::initializer_list<std::uint64_t> needs_mib) {
  std::vector<Item> v;
  for (const std::uint64_t n : needs_mib) v.push_back({v.size(), n * kMiB});
  return v;
}

std::size_t next_index(AnalyseQueue& q) {
  const auto item = q.next();
  return item ? item->index : SIZE_MAX;
}

// The file `next` hands out once `held` is given back; `next` must wait until then.
std::size_t next_index_once_done(AnalyseQueue& q, const Item& held) {
  std::atomic<std::size_t> got{SIZE_MAX};
  std::thread waiter([&] { got = next_index(q); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(got.load(), SIZE_MAX) << "next did not wait for room";
  q.done(held);
  waiter.join();
  return got.load();
}

TEST(AnalyseQueue, HandsOutTheGivenOrderWhileEverythingFits) {
  AnalyseQueue q({{3, 20 * kMiB}, {0, 1 * kMiB}, {2, 200 * kMiB}, {1, 30 * kMiB}}, 100 * kMiB, 400 * kMiB);
  std::vector<std::size_t> got;
  while (const auto item = q.next()) got.push_back(item->index);
  EXPECT_EQ(got, (std::vector<std::size_t>{3, 0, 2, 1}));
}

TEST(AnalyseQueue, ALargeFileWaitingForRoomDoesNotStopTheSmallOnes) {
  // Lanes: small 100 (needs under 50), large 300.
  AnalyseQueue q(items({200, 200, 10, 10}), 100 * kMiB, 300 * kMiB);
  const auto first = q.next();
  ASSERT_EQ(first->index, 0u);
  // 200 + 200 passes the large lane: the small files go on meanwhile.
  EXPECT_EQ(next_index(q), 2u);
  EXPECT_EQ(next_index(q), 3u);
  q.done(*first);
  EXPECT_EQ(next_index(q), 1u);
  EXPECT_FALSE(q.next());
}

TEST(AnalyseQueue, WithinALaneTheOrderHolds) {
  // 45 + 45 fill the small lane to 90: the next 45 must wait, and the 9 after
  // it, which would fit, waits behind it.
  AnalyseQueue q(items({45, 45, 45, 9}), 100 * kMiB, 300 * kMiB);
  const auto a = q.next();
  ASSERT_TRUE(a && q.next());
  EXPECT_EQ(next_index_once_done(q, *a), 2u);
  EXPECT_EQ(next_index(q), 3u);
}

TEST(AnalyseQueue, ANeedBeyondTheWholeBudgetGoesWhenItsLaneIsEmpty) {
  AnalyseQueue q(items({60, 900}), 100 * kMiB, 300 * kMiB);
  const auto a = q.next();
  ASSERT_TRUE(a);
  EXPECT_EQ(next_index_once_done(q, *a), 1u);
}

TEST(AnalyseQueue, SmallNeedsAreNotHeld) {
  // The small lane (20) is full with 9 + 9; needs under kUnheld still go.
  AnalyseQueue q({{0, 9 * kMiB}, {1, 9 * kMiB}, {2, 9 * kMiB}, {3, AnalyseQueue::kUnheld - 1}}, 20 * kMiB,
                 64 * kMiB);
  EXPECT_EQ(next_index(q), 0u);
  EXPECT_EQ(next_index(q), 1u);
  EXPECT_EQ(next_index(q), 3u);
}

// Many workers, random needs: every file goes out exactly once, and what a
// lane holds never passes its budget except by one file alone.
TEST(AnalyseQueue, WorkersTakeEveryFileOnceWithinTheBudgets) {
  constexpr std::size_t kFiles = 3000;
  constexpr std::uint64_t kSmall = 64 * kMiB, kLarge = 256 * kMiB;
  std::mt19937_64 rng(7);
  std::vector<Item> order;
  for (std::size_t i = 0; i < kFiles; ++i) {
    order.push_back({i, (rng() % 4 == 0) ? (32 + rng() % 300) * kMiB : (rng() % 32) * kMiB});
  }
  AnalyseQueue q(order, kSmall, kLarge);
  std::vector<std::atomic<int>> taken(kFiles);
  std::atomic<std::uint64_t> small_held{0}, large_held{0};
  std::atomic<bool> over{false};
  auto worker = [&] {
    while (const auto item = q.next()) {
      const std::uint64_t n = item->need;
      if (n >= AnalyseQueue::kUnheld) {
        auto& lane = n >= kSmall / 2 ? large_held : small_held;
        const std::uint64_t budget = n >= kSmall / 2 ? kLarge : kSmall;
        const std::uint64_t now = lane.fetch_add(n) + n;
        if (now > budget && now != n) over = true;
        std::this_thread::yield();
        lane.fetch_sub(n);
      }
      taken[item->index].fetch_add(1);
      q.done(*item);
    }
  };
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) threads.emplace_back(worker);
  for (auto& t : threads) t.join();
  for (std::size_t i = 0; i < kFiles; ++i) ASSERT_EQ(taken[i].load(), 1) << i;
  EXPECT_FALSE(over.load());
}

}  // namespace
}  // namespace tavrek
