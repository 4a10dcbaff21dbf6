/*
 * Tests the offline download command, the summary of offline files and the program runner. The
 * Download fixture makes placeholder files carrying the offline attribute, clears that attribute
 * to act as a finished fetch, and swaps the program run and the one-second sleep for hooks that
 * record each call and can change files between polls. Each test then checks the chunked requests,
 * the progress events, the stall and cancel rules, and the final count or error text.
 */
#include "cloud/offline_files.h"

#include <gtest/gtest.h>

#include "commands/test_app.h"

namespace tavrek {
namespace {

namespace fs = std::filesystem;
using testing::TestApp;

class Download : public ::testing::Test {
 protected:
  // Placeholders that exist on disk and carry the offline bit.
  void placeholders(std::size_t n) {
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < n; ++i) {
      // Files are named by their index, so the offline list order, and with it the request order,
      // is 0, 1, 2 and so on.
      const fs::path p = t.dir / "cloud" / (std::to_string(i) + ".jpg");
      testing::write_file(p, "x");
      t.attributes.mark(p, kAttrOffline);
      paths.push_back(p.string());
    }
    // The download reads its work from this list in the shared state.
    t.state.lock()->offline = paths;
  }
  // Setting the attributes to 0 clears the offline bit, which is how a placeholder looks once its
  // contents are local.
  void fetch(std::size_t i) { t.attributes.mark(t.state.lock()->offline[i], 0); }

  // Hooks that record every program run and count sleeps; `on_sleep` runs in
  // place of each one-second sleep, with the number of sleeps so far.
  DownloadHooks hooks() {
    // The first hook stands in for running a program, the second for sleeping; each recorded run
    // is the full argv.
    return {[this](const std::vector<std::string>& argv) { runs.push_back(argv); },
            [this](std::chrono::milliseconds d) {
              // Every wait between polls is expected to be exactly one second.
              EXPECT_EQ(d, std::chrono::seconds(1));
              ++sleeps;
              if (on_sleep) on_sleep(sleeps);
            }};
  }
  std::expected<std::uint64_t, std::string> download() {
    // The app handle is taken again for each download, from the same TestApp state.
    AppHandle app = t.app();
    return run_download_offline(app, t.state, hooks());
  }
  std::vector<std::string> progress() const {
    std::vector<std::string> out;
    for (const auto& [event, payload] : t.emitter.events()) {
      // The download sends no event of any other name.
      EXPECT_EQ(event, "download-progress");
      out.push_back(payload);
    }
    return out;
  }

  TestApp t;
  std::vector<std::vector<std::string>> runs;
  int sleeps = 0;
  std::function<void(int)> on_sleep;
};

TEST_F(Download, AsksInChunksOf40InWalkOrder) {
  placeholders(95);
  for (std::size_t i = 0; i < 95; ++i) fetch(i);
  // 95 placeholders go out as 40, 40 and 15, each request holding the next paths in list order.
  EXPECT_EQ(download(), 95u);
  ASSERT_EQ(runs.size(), 3u);
  const std::size_t sizes[] = {40, 40, 15};
  const auto offline = t.state.lock()->offline;
  std::size_t next = 0;
  for (std::size_t k = 0; k < 3; ++k) {
    // Two extra arguments: the program name and its "download" subcommand come first.
    ASSERT_EQ(runs[k].size(), sizes[k] + 2);
    EXPECT_EQ(runs[k][0], "brctl");
    EXPECT_EQ(runs[k][1], "download");
    for (std::size_t a = 2; a < runs[k].size(); ++a) EXPECT_EQ(runs[k][a], offline[next++]);
  }
  // All local at the first poll: one event, no sleep.
  EXPECT_EQ(progress(), (std::vector<std::string>{R"({"done":95,"total":95,"phase":3})"}));
  EXPECT_EQ(sleeps, 0);
}

TEST_F(Download, NothingToFetchTouchesNothing) {
  t.cancel.store(true);
  // With an empty list the download returns 0 before it touches Cancel, runs nothing and emits
  // nothing.
  EXPECT_EQ(download(), 0u);
  EXPECT_TRUE(runs.empty());
  EXPECT_TRUE(progress().empty());
  EXPECT_TRUE(t.cancel.load()) << "an empty list leaves Cancel alone";
}

TEST_F(Download, StallsCountPollsWithoutANewHigh) {
  placeholders(6);
  // Counts over the polls: 0, 2, 2, 5, 5, 5, ... (stalls 1, 0, 1, 0, 1, 2, ...);
  // a drop and a climb back to 5 is no new high either.
  on_sleep = [&](int n) {
    // A sleep's hook runs after the poll of the same number, so the fetch at sleep 1 shows at the
    // second poll.
    if (n == 1) { fetch(0); fetch(1); }
    if (n == 3) { fetch(2); fetch(3); fetch(4); }
    // Re-marking file 4 after sleep 10 drops the count to 4 at poll 11 (events[10]); fetching it
    // again brings it back to 5, which does not beat the earlier high.
    if (n == 10) t.attributes.mark(t.state.lock()->offline[4], kAttrOffline);
    if (n == 11) fetch(4);
  };
  auto r = download();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "stalled:5");
  const auto events = progress();
  // Four polls up to the last new high, then 121 polls without one.
  ASSERT_EQ(events.size(), 4u + 121u);
  EXPECT_EQ(events[0], R"({"done":0,"total":6,"phase":3})");
  EXPECT_EQ(events[1], R"({"done":2,"total":6,"phase":3})");
  EXPECT_EQ(events[2], R"({"done":2,"total":6,"phase":3})");
  EXPECT_EQ(events[3], R"({"done":5,"total":6,"phase":3})");
  EXPECT_EQ(events[10], R"({"done":4,"total":6,"phase":3})");
  // One sleep between each pair of polls and none after the last.
  EXPECT_EQ(sleeps, static_cast<int>(events.size()) - 1);
}

TEST_F(Download, StallReportsThisPollsCountNotTheBest) {
  placeholders(3);
  on_sleep = [&](int n) {
    if (n == 1) fetch(0);
    // The only fetched file goes back offline, so the count falls from 1 to 0, and the stall
    // reports 0 rather than the best of 1.
    if (n == 2) t.attributes.mark(t.state.lock()->offline[0], kAttrOffline);
  };
  EXPECT_EQ(download().error(), "stalled:0");
}

TEST_F(Download, NothingEverFetchedStallsAtZeroAfter121Polls) {
  placeholders(2);
  auto r = download();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "stalled:0");
  // A count that stays at 0 gives 121 polls and 120 sleeps between them.
  EXPECT_EQ(progress().size(), 121u);
  EXPECT_EQ(sleeps, 120);
}

TEST_F(Download, DeletedFileCountsAsFetched) {
  placeholders(3);
  on_sleep = [&](int) {
    fetch(0);
    fetch(1);
    // An unreadable file counts as fetched, so all three are done even though one was never
    // fetched.
    t.attributes.unreadable(t.state.lock()->offline[2]);
  };
  EXPECT_EQ(download(), 3u);
}

TEST_F(Download, CancelEndsAtTheNextCheckAndAnEarlyCancelIsOverwritten) {
  placeholders(2);
  // The download stores false in Cancel when it starts, so this earlier true has no effect.
  t.cancel.store(true);  // before the download stores false: lost
  on_sleep = [&](int n) {
    if (n == 3) t.cancel.store(true);
  };
  auto r = download();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "cancelled");
  // Three polls ran before the cancel set after sleep 3 was seen, and their events are not taken
  // back.
  EXPECT_EQ(progress().size(), 3u) << "events sent before the cancel stay sent";
  // Two placeholders fit in one request, so the program ran once.
  EXPECT_EQ(runs.size(), 1u);
}

TEST_F(Download, CancelBetweenChunksStopsTheRequests) {
  placeholders(85);
  DownloadHooks h = hooks();
  h.run_program = [&](const std::vector<std::string>& argv) {
    runs.push_back(argv);
    // Cancel is set from inside the first request, so the check before the second request stops
    // the download.
    t.cancel.store(true);
  };
  AppHandle app = t.app();
  EXPECT_EQ(run_download_offline(app, t.state, h).error(), "cancelled");
  EXPECT_EQ(runs.size(), 1u);
  // Cancel comes before the first poll, so no progress event is sent.
  EXPECT_TRUE(progress().empty());
}

TEST(OfflineSummary, CountsAndSumsReadableLengths) {
  TestApp t;
  // An empty list gives count 0 and bytes 0.
  EXPECT_EQ(offline_summary_to_json(offline_summary(t.state)), R"({"count":0,"bytes":0})");
  testing::write_file(t.dir / "a", std::string(1000, 'a'));
  testing::write_file(t.dir / "b", std::string(2000, 'b'));
  // The missing path still counts as one file, but only the readable lengths 1000 and 2000 are
  // added to bytes.
  t.state.lock()->offline = {(t.dir / "a").string(), (t.dir / "b").string(), (t.dir / "gone").string()};
  EXPECT_EQ(offline_summary_to_json(offline_summary(t.state)), R"({"count":3,"bytes":3000})");
}

TEST(FetchProgram, RunsByBareNameThroughPathWithEachArgumentWhole) {
  testing::TempDir dir;
  const fs::path bin = dir / "bin";
  const fs::path out = dir / "args.txt";
  testing::write_file(bin / "brctl", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$TAVREK_ARGS_OUT\"\n");
  // owner_all includes execute permission, so the script can be run.
  fs::permissions(bin / "brctl", fs::perms::owner_all);
  const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (bin.string() + ":" + old_path).c_str(), 1);
  ::setenv("TAVREK_ARGS_OUT", out.c_str(), 1);
  // Spaces, a quote, $ and ; reach the program unchanged and one per argument, so no shell splits
  // or expands them; the bare name is found through the altered PATH.
  EXPECT_TRUE(run_program_and_wait({"brctl", "download", "/a b/c'd.jpg", "$HOME;x"}));
  ::setenv("PATH", old_path.c_str(), 1);
  EXPECT_EQ(testing::read_file(out), "download\n/a b/c'd.jpg\n$HOME;x\n");
  // A program that cannot be found makes the run report failure.
  EXPECT_FALSE(run_program_and_wait({"tavrek-no-such-program-here"}));
}

}  // namespace
}  // namespace tavrek
