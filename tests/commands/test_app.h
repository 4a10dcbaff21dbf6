// A throw-away application for tests: application folders in a temporary
// folder, the shared state, an emitter that records every event and an
// attribute reader the test controls (marks may change while a test runs on
// one thread, as the download tests do from their sleep).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "state/app_handle.h"
#include "support/fake_attributes.h"
#include "support/temp_dir.h"

namespace tavrek::testing {

class RecordingEmitter : public Emitter {
 public:
  void emit(std::string_view event, std::string payload) override {
    std::lock_guard lock(mutex_);
    events_.emplace_back(event, std::move(payload));
  }
  std::vector<std::pair<std::string, std::string>> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, std::string>> events_;
};

struct TestApp {
  TempDir dir;
  ScanState state;
  Cancel cancel;
  RecordingEmitter emitter;
  FakeAttributes attributes;
  AppFolders folders{dir.path() / "local", dir.path() / "roaming"};

  AppHandle app() { return AppHandle{state, cancel, folders, emitter, attributes}; }
  std::filesystem::path trash() const { return *folders.roaming / "trash"; }
};

inline Record photo_record(const std::filesystem::path& p, std::optional<std::string> preview = std::nullopt) {
  Record r;
  r.photo.path = p.string();
  r.photo.name = p.filename().string();
  r.photo.preview = preview ? *preview : p.string();
  r.photo.size = 3;
  return r;
}

// A clock that always reads the same moment, so that a batch it names has a known id.
inline constexpr std::int64_t kFixedNow = 1700000000123;
inline std::int64_t fixed_clock() { return kFixedNow; }

}  // namespace tavrek::testing
