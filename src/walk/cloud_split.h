// Sets cloud-only placeholder files apart from local ones by their attribute bits.
#pragma once

#include <string>
#include <vector>

#include "platform/file_attributes.h"

namespace tavrek {

// File paths as their bytes, as the walk yields them.
struct CloudSplit {
  std::vector<std::string> local;
  std::vector<std::string> placeholders;
};

// A file whose attributes share a bit with `kCloudPlaceholderMask` is a
// placeholder; every other file, and one whose attributes cannot be read, is
// local. Both lists keep the input order.
CloudSplit split_cloud_placeholders(const std::vector<std::string>& files,
                                    const AttributeReader& attributes);

}  // namespace tavrek
