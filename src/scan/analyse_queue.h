// Hands the files of phase 2 to the scan's workers, one at a time.
//
// Files go out in the order given (costliest first), so that no long decode is
// left to start last. A file's memory need is learnt once it is taken; the
// worker then asks to hold it. Needs are held in two lanes with budgets of
// their own: large decodes (full-size HEIC, progressive JPEG) in one, all the
// others in the other. Small files never wait for a large one to find room,
// and a large one never waits for a stream of small ones to drain. A file that
// does not fit its lane, or comes while another waits there, waits in a
// deferred list; the workers go on with the next files, and the lane's
// deferred files go out in turn as soon as it has room. A need beyond its
// lane's whole budget goes when that lane holds nothing, so every file is
// analysed in the end.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace tavrek {

class AnalyseQueue {
 public:
  // Needs of half the small lane's budget and more go to the large lane, so
  // that the small lane always runs several files at once.
  AnalyseQueue(std::vector<std::size_t> order, std::uint64_t small_budget, std::uint64_t large_budget);

  struct Job {
    std::size_t index;
    // Set for a deferred file: its need is already held for the worker.
    std::optional<std::uint64_t> held;
  };

  // The next file, or none when every file has gone out. Waits only while
  // nothing but deferred files remains and none of them fits.
  std::optional<Job> next();

  // For a file whose need is now known: holds it and returns true when it fits,
  // else defers the file and returns false.
  bool hold(std::size_t index, std::uint64_t need);

  // Gives back what `hold` or a deferred `Job` held.
  void release(std::uint64_t held);

  // Needs below this are not held: a worker takes such a file at once. Eight of
  // them in flight stay under 64 MiB, and the hold of a small BMP or JPEG would
  // cost more than deciding it.
  static constexpr std::uint64_t kUnheld = std::uint64_t{8} << 20;

 private:
  struct Lane {
    std::uint64_t budget;
    std::uint64_t held = 0;
    std::size_t waiting = 0;  // deferred files of this lane
    bool fits(std::uint64_t need) const { return held == 0 || held + need <= budget; }
  };
  Lane& lane_for(std::uint64_t need) { return need >= small_.budget / 2 ? large_ : small_; }

  std::mutex mutex_;
  std::condition_variable room_;
  const std::vector<std::size_t> order_;
  // Taken without the lock while nothing is deferred: most scans of small
  // files never defer one, and their jobs are short enough for a shared lock
  // to cost more than the work.
  std::atomic<std::size_t> next_{0};
  std::atomic<std::size_t> deferred_count_{0};
  std::deque<std::pair<std::size_t, std::uint64_t>> deferred_;
  Lane small_;
  Lane large_;
};

}  // namespace tavrek
