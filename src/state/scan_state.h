// The state that the scan, the trash, the cloud download and the commands share.
//
// `ScanState` is one lock around three fields; no field is touched without it.
// `Cancel` is one relaxed atomic flag: true asks a running scan or download to stop.
#pragma once

#include <atomic>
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

 private:
  std::mutex mutex_;
  ScanStateData data_;
};

class Cancel {
 public:
  void store(bool v) { flag_.store(v, std::memory_order_relaxed); }
  bool load() const { return flag_.load(std::memory_order_relaxed); }

 private:
  std::atomic<bool> flag_{false};
};

}  // namespace tavrek
