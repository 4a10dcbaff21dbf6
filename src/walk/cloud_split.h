// Sets cloud-only placeholder files apart from local ones by their attribute bits.
#pragma once

#include <filesystem>
#include <vector>

#include "platform/file_attributes.h"

namespace tavrek {

struct CloudSplit {
  std::vector<std::filesystem::path> local;
  std::vector<std::filesystem::path> placeholders;
};

// A file whose attributes share a bit with `kCloudPlaceholderMask` is a
// placeholder; every other file, and one whose attributes cannot be read, is
// local. Both lists keep the input order.
CloudSplit split_cloud_placeholders(const std::vector<std::filesystem::path>& files,
                                    const AttributeReader& attributes);

}  // namespace tavrek
