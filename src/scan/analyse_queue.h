// Hands the files of phase 2 to the scan's workers, one at a time, in the
// order given (costliest first), while keeping the memory their decodes hold
// under a budget.
//
// Each file comes with its estimated need. Needs are held in lanes with
// budgets of their own: large decodes (full-size HEIC, progressive JPEG) in
// one, the others in another, and needs too small to matter in a third with
// no budget. A worker gets the first file of the order whose lane has room,
// so a large file waiting for room never stops the small ones, and within a
// lane the files keep their order: a stream of small needs cannot keep a
// larger one out to the end. A need beyond its lane's whole budget goes when
// that lane holds nothing, so every file is analysed in the end.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace tavrek {

class AnalyseQueue {
 public:
  struct Item {
    std::size_t index;   // the file, for the caller
    std::uint64_t need;  // bytes its decode holds
  };

  // Needs below this are not held: eight of them in flight stay under 64 MiB.
  static constexpr std::uint64_t kUnheld = std::uint64_t{8} << 20;

  // Needs of half the small lane's budget and more go to the large lane, so
  // that the small lane always runs several files at once.
  AnalyseQueue(const std::vector<Item>& order, std::uint64_t small_budget, std::uint64_t large_budget);

  // The next file, its need now held; none when every file has gone out.
  // Waits while files remain but none of the lanes has room for its next.
  std::optional<Item> next();

  // Gives back the need of a file `next` handed out.
  void done(const Item& item);

 private:
  struct Lane {
    std::uint64_t budget;  // 0: not held
    std::vector<std::pair<std::size_t, Item>> items;  // (place in the order, item)
    std::size_t next = 0;
    std::uint64_t held = 0;
    bool has_next() const { return next < items.size(); }
    bool fits(std::uint64_t need) const { return budget == 0 || held == 0 || held + need <= budget; }
  };
  Lane& lane_for(std::uint64_t need);

  std::mutex mutex_;
  std::condition_variable room_;
  Lane unheld_{0, {}};
  Lane small_;
  Lane large_;
};

}  // namespace tavrek
