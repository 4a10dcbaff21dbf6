// The state that the scan, the trash, the cloud download and the commands share.
//
// `ScanState` is one lock around three fields; no field is touched without it.
// It also numbers the scans as they start: only the latest one may publish.
// `Cancel` is one relaxed atomic flag: true asks a running scan or download to stop.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "records/records.h"

namespace tavrek {

struct ScanStateData {
  std::vector<std::string> offline;                      // cloud-only placeholders of the last walk
  std::vector<Record> records;                           // the last completed scan, as trash moves left it
  std::map<std::string, std::vector<Record>> trashed;    // batch id -> records that batch took out
};

class ScanState {
 public:
  // Holds the lock for as long as the guard lives.
  class Guard {
   public:
    explicit Guard(ScanState& s) : lock_(s.mutex_), data_(s.data_) {}
    ScanStateData* operator->() { return &data_; }
    ScanStateData& operator*() { return data_; }

   private:
    std::unique_lock<std::mutex> lock_;
    ScanStateData& data_;
  };

  Guard lock() { return Guard(*this); }

  // The number of a scan that starts now; every scan started before it is
  // superseded from here on.
  std::uint64_t start_scan() { return latest_scan_.fetch_add(1, std::memory_order_relaxed) + 1; }
  // A scan asks this at its stop checks, and again under the lock right before
  // it publishes: once a newer scan has published, the lock makes its number
  // visible to every later holder, so no older scan publishes over it.
  bool is_latest_scan(std::uint64_t scan) const { return latest_scan_.load(std::memory_order_relaxed) == scan; }

 private:
  std::mutex mutex_;
  ScanStateData data_;
  std::atomic<std::uint64_t> latest_scan_{0};
};

class Cancel {
 public:
  void store(bool v) { flag_.store(v, std::memory_order_relaxed); }
  bool load() const { return flag_.load(std::memory_order_relaxed); }

 private:
  std::atomic<bool> flag_{false};
};

}  // namespace tavrek
