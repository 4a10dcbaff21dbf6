/*
 * Tests MainQueue, which carries jobs and page scripts posted from any thread onto the default
 * GLib main context. run_until drives that context until a condition holds or ten seconds pass.
 * Consecutive scripts are joined into one sink call, while jobs and script runs keep their posting
 * order. Work from other threads must run on the loop thread with each thread's events in order,
 * and scripts posted before a sink is set are dropped.
 */
#include "shell/main_queue.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "shell/page_emitter.h"

namespace tavrek {
namespace {

// Runs the default main context until `done` holds, or fails after a while.
template <class F>
void run_until(F done) {
  gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
  while (!done() && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, TRUE);
  // The condition is checked once more after the loop, so a timeout fails the test.
  ASSERT_TRUE(done());
}

TEST(MainQueue, KeepsOrderAndBatchesScripts) {
  MainQueue queue;
  std::vector<std::string> seen;
  queue.set_script_sink([&](std::string s) { seen.push_back("script:" + s); });
  queue.post_script("a;");
  queue.post_script("b;");
  queue.post([&] { seen.push_back("job1"); });
  queue.post_script("c;");
  queue.post([&] { seen.push_back("job2"); });
  run_until([&] { return seen.size() == 4; });
  // a; and b; were posted back to back and reach the sink as one string. job1 comes between them
  // and c;, so c; arrives in a call of its own.
  std::vector<std::string> expected = {"script:a;b;", "job1", "script:c;", "job2"};
  EXPECT_EQ(seen, expected);
}

TEST(MainQueue, RunsWorkFromOtherThreadsOnTheLoopThread) {
  MainQueue queue;
  PageEmitter emitter(queue);
  std::string scripts;
  std::atomic<int> jobs = 0;
  bool off_thread = false;
  std::thread::id loop_thread = std::this_thread::get_id();
  queue.set_script_sink([&](std::string s) {
    // off_thread is a plain bool, so the test relies on every writer being on the loop thread,
    // which is also what it checks.
    off_thread |= std::this_thread::get_id() != loop_thread;
    scripts += s;
  });
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 250; ++i) {
        emitter.emit("tick", std::to_string(t * 1000 + i));
        queue.post([&] {
          off_thread |= std::this_thread::get_id() != loop_thread;
          ++jobs;
        });
      }
    });
  for (auto& t : threads) t.join();
  // Each thread posted its last job after its last event, and the queue keeps order. So once all
  // 1000 jobs have run, every event script has reached the sink.
  run_until([&] { return jobs == 1000; });
  EXPECT_FALSE(off_thread);
  // Each thread's events arrive in the order that thread sent them.
  for (int t = 0; t < 4; ++t) {
    std::size_t last = 0;
    for (int i = 0; i < 250; ++i) {
      std::string one = emit_script("tick", std::to_string(t * 1000 + i));
      // Searching from the end of the previous match checks the order within one thread while
      // other threads' scripts may sit in between.
      std::size_t at = scripts.find(one, last);
      ASSERT_NE(at, std::string::npos) << one;
      last = at + one.size();
    }
  }
}

TEST(MainQueue, DropsScriptsUntilThereIsAPage) {
  MainQueue queue;
  bool ran = false;
  // No sink is set yet, so this script is lost. Running the job afterwards shows the queue has
  // already passed it.
  queue.post_script("lost;");
  queue.post([&] { ran = true; });
  run_until([&] { return ran; });
  std::string got;
  queue.set_script_sink([&](std::string s) { got += s; });
  queue.post_script("heard;");
  run_until([&] { return !got.empty(); });
  EXPECT_EQ(got, "heard;");
}

}  // namespace
}  // namespace tavrek
