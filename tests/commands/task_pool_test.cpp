/*
 * Checks how a TaskPool grows and shrinks: a new thread starts when every thread is busy, up to
 * `max_threads`, after which jobs queue. Threads end after `idle_retire` with no work, and a job
 * may submit another. Gate jobs block on one shared promise so the tests control when busy threads
 * become free.
 */
#include "commands/task_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>

namespace tavrek {
namespace {

using namespace std::chrono_literals;

// Jobs that stand until the test opens the gate.
struct Gate {
  std::promise<void> open_promise;
  std::shared_future<void> opened = open_promise.get_future().share();
  std::atomic<int> started{0};
  std::atomic<int> finished{0};

  std::function<void()> held_job() {
    return [this] {
      ++started;
      opened.wait();
      ++finished;
    };
  }
  void open() { open_promise.set_value(); }
};

TEST(TaskPool, AQuickJobIsNotHeldBehindBusyThreads) {
  // Declared before the pool, so the pool ends first while held jobs still use the gate.
  Gate gate;
  TaskPool pool;
  constexpr int kHeld = 9;
  for (int i = 0; i < kHeld; ++i) pool.submit(gate.held_job());
  std::promise<void> quick;
  auto quick_done = quick.get_future();
  pool.submit([&] { quick.set_value(); });
  // The wait only keeps a broken pool from hanging the test.
  const bool ran = quick_done.wait_for(60s) == std::future_status::ready;
  // Read before opening the gate: 0 shows the quick job ran while all nine held jobs were still
  // blocked.
  const int finished_before = gate.finished.load();
  // Opened before the asserts, so a failing assert cannot leave the pool's end waiting on blocked
  // jobs.
  gate.open();
  ASSERT_TRUE(ran) << "the quick job waited for the held ones";
  EXPECT_EQ(finished_before, 0);
  // Nine busy threads plus one started for the quick job: 10.
  EXPECT_EQ(pool.threads(), static_cast<std::size_t>(kHeld + 1));
}

TEST(TaskPool, PastTheCapJobsWaitAndAllRunBeforeThePoolEnds) {
  Gate gate;
  std::atomic<int> ran{0};
  {
    // Both capped threads hold gated jobs, so the five counters queue, and leaving the scope must
    // still run them.
    TaskPool pool({.max_threads = 2, .idle_retire = 30s});
    pool.submit(gate.held_job());
    pool.submit(gate.held_job());
    for (int i = 0; i < 5; ++i) pool.submit([&] { ++ran; });
    EXPECT_EQ(pool.threads(), 2u);
    gate.open();
  }
  EXPECT_EQ(gate.finished.load(), 2);
  EXPECT_EQ(ran.load(), 5);
}

TEST(TaskPool, IdleThreadsEndAndANewJobStartsAnotherOne) {
  // Each round checks that the one thread retires to 0 and that the next submit starts another.
  TaskPool pool({.max_threads = 64, .idle_retire = 1ms});
  for (int round = 0; round < 3; ++round) {
    std::promise<void> done;
    pool.submit([&] { done.set_value(); });
    ASSERT_EQ(done.get_future().wait_for(60s), std::future_status::ready) << "round " << round;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (pool.threads() != 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    ASSERT_EQ(pool.threads(), 0u) << "round " << round;
  }
}

TEST(TaskPool, AJobMaySubmitAnother) {
  std::promise<void> inner;
  auto inner_done = inner.get_future();
  TaskPool pool;
  pool.submit([&] { pool.submit([&] { inner.set_value(); }); });
  EXPECT_EQ(inner_done.wait_for(60s), std::future_status::ready);
}

}  // namespace
}  // namespace tavrek
