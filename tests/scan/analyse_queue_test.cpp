#include "scan/analyse_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <numeric>
#include <random>
#include <thread>

namespace tavrek {
namespace {

constexpr std::uint64_t kMiB = 1 << 20;

std::vector<std::size_t> iota(std::size_t n) {
  std::vector<std::size_t> v(n);
  std::iota(v.begin(), v.end(), std::size_t{0});
  return v;
}

TEST(AnalyseQueue, SmallNeedsAreNotHeld) {
  AnalyseQueue q(iota(4), 20 * kMiB, 64 * kMiB);
  const auto a = q.next(), b = q.next(), c = q.next(), d = q.next();
  ASSERT_TRUE(q.hold(a->index, 9 * kMiB));
  ASSERT_TRUE(q.hold(b->index, 9 * kMiB));
  // The small lane has no room for another 9, but a need under kUnheld goes at once.
  EXPECT_FALSE(q.hold(c->index, 9 * kMiB));
  EXPECT_TRUE(q.hold(d->index, AnalyseQueue::kUnheld - 1));
}

TEST(AnalyseQueue, HandsOutTheGivenOrderWhileEverythingFits) {
  AnalyseQueue q({3, 0, 2, 1}, 100 * kMiB, 400 * kMiB);
  std::vector<std::size_t> got;
  while (const auto job = q.next()) {
    EXPECT_FALSE(job->held);
    ASSERT_TRUE(q.hold(job->index, kMiB));
    got.push_back(job->index);
  }
  EXPECT_EQ(got, (std::vector<std::size_t>{3, 0, 2, 1}));
}

TEST(AnalyseQueue, DefersALargeNeedAndHandsItOutOnceItsLaneHasRoom) {
  AnalyseQueue q(iota(4), 100 * kMiB, 300 * kMiB);
  const auto a = q.next(), b = q.next();
  ASSERT_TRUE(q.hold(a->index, 200 * kMiB));
  // 200 + 200 exceeds the large lane: b waits, and the small files go on.
  EXPECT_FALSE(q.hold(b->index, 200 * kMiB));
  const auto c = q.next();
  ASSERT_TRUE(c && !c->held);
  EXPECT_EQ(c->index, 2u);
  EXPECT_TRUE(q.hold(c->index, 10 * kMiB));
  q.release(200 * kMiB);
  const auto again = q.next();
  ASSERT_TRUE(again && again->held);
  EXPECT_EQ(again->index, b->index);
  EXPECT_EQ(*again->held, 200 * kMiB);
}

TEST(AnalyseQueue, ANeedBeyondTheWholeBudgetGoesWhenItsLaneIsEmpty) {
  AnalyseQueue q(iota(2), 100 * kMiB, 300 * kMiB);
  const auto a = q.next(), b = q.next();
  ASSERT_TRUE(q.hold(a->index, 60 * kMiB));
  EXPECT_FALSE(q.hold(b->index, 900 * kMiB));
  q.release(60 * kMiB);
  const auto again = q.next();
  ASSERT_TRUE(again && again->held);
  EXPECT_EQ(*again->held, 900 * kMiB);
  q.release(900 * kMiB);
  EXPECT_FALSE(q.next());
}

TEST(AnalyseQueue, SmallNeedsDoNotOvertakeOneWaitingInTheirLane) {
  AnalyseQueue q(iota(4), 100 * kMiB, 300 * kMiB);
  const auto a = q.next(), b = q.next(), c = q.next(), d = q.next();
  ASSERT_TRUE(q.hold(a->index, 45 * kMiB));
  ASSERT_TRUE(q.hold(b->index, 45 * kMiB));
  EXPECT_FALSE(q.hold(c->index, 45 * kMiB));
  // 99 would fit, but c is waiting in the same lane and goes first.
  EXPECT_FALSE(q.hold(d->index, 9 * kMiB));
  q.release(45 * kMiB);
  const auto first = q.next(), second = q.next();
  ASSERT_TRUE(first && first->held && second && second->held);
  EXPECT_EQ(first->index, c->index);
  EXPECT_EQ(second->index, d->index);
}

// Many workers, random needs: every file goes out exactly once, and what is held
// in a lane never passes its budget except by one file alone.
TEST(AnalyseQueue, WorkersTakeEveryFileOnceWithinTheBudgets) {
  constexpr std::size_t kFiles = 3000;
  constexpr std::uint64_t kSmall = 64 * kMiB, kLarge = 256 * kMiB;
  std::vector<std::uint64_t> need(kFiles);
  std::mt19937_64 rng(7);
  // Needs under AnalyseQueue::kUnheld are not held, so the test's own count
  // leaves them out too.
  for (auto& n : need) n = (rng() % 4 == 0) ? (32 + rng() % 300) * kMiB : (1 + rng() % 31) * kMiB;
  AnalyseQueue q(iota(kFiles), kSmall, kLarge);
  std::vector<std::atomic<int>> taken(kFiles);
  std::atomic<std::uint64_t> small_held{0}, large_held{0};
  std::atomic<bool> over{false};
  auto worker = [&] {
    while (const auto job = q.next()) {
      const std::uint64_t n = need[job->index];
      if (!job->held && !q.hold(job->index, n)) continue;
      const std::uint64_t counted = n < AnalyseQueue::kUnheld ? 0 : n;
      auto& lane = n >= kSmall / 2 ? large_held : small_held;
      const std::uint64_t budget = n >= kSmall / 2 ? kLarge : kSmall;
      const std::uint64_t now = lane.fetch_add(counted) + counted;
      if (now > budget && now != counted) over = true;
      taken[job->index].fetch_add(1);
      std::this_thread::yield();
      lane.fetch_sub(counted);
      q.release(n);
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
