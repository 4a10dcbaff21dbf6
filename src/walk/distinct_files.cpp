#include "walk/distinct_files.h"

namespace tavrek {

std::size_t DistinctFiles::IdHash::operator()(const FileId& id) const noexcept {
  // Inodes of one device are dense small numbers; the device is spread over
  // the high bits so that two disks' inodes do not share buckets.
  return static_cast<std::size_t>(static_cast<std::uint64_t>(id.ino) ^
                                  (static_cast<std::uint64_t>(id.dev) * 0x9E3779B97F4A7C15ull));
}

std::vector<std::uint64_t> DistinctFiles::keep_first_paths(std::vector<std::string>& files) {
  std::vector<std::uint64_t> lengths;
  lengths.reserve(files.size());
  seen_.reserve(seen_.size() + files.size());
  std::size_t kept = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const auto meta = file_meta(files[i].c_str());
    if (meta && !seen_.insert(meta->id).second) continue;
    lengths.push_back(meta ? meta->size : 0);
    if (kept != i) files[kept] = std::move(files[i]);
    ++kept;
  }
  files.resize(kept);
  return lengths;
}

}  // namespace tavrek
