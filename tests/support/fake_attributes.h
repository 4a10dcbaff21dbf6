// An in-memory attribute source for tests: `mark` gives a path attribute bits
// (kAttrOffline to make a cloud-only placeholder), `unreadable` makes its
// metadata unreadable. Any other path has no bits when it exists on disk and
// unreadable metadata when it does not. Mark before the code under test runs;
// reads from many threads at once are fine.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <optional>

#include "platform/file_attributes.h"

namespace tavrek::testing {

class FakeAttributes final : public AttributeReader {
 public:
  void mark(const std::filesystem::path& p, std::uint32_t bits) { bits_[p] = bits; }
  void unreadable(const std::filesystem::path& p) { bits_[p] = std::nullopt; }

  std::optional<std::uint32_t> attributes(const std::filesystem::path& p) const override {
    if (auto it = bits_.find(p); it != bits_.end()) return it->second;
    struct stat st;
    if (::stat(p.c_str(), &st) != 0) return std::nullopt;
    return 0;
  }

 private:
  std::map<std::filesystem::path, std::optional<std::uint32_t>> bits_;
};

}  // namespace tavrek::testing
