/*
 * Reads each path's attributes once and appends it to one of two lists, so both keep the walk's
 * order; a failed read counts as local.
 */
#include "walk/cloud_split.h"

namespace tavrek {

CloudSplit split_cloud_placeholders(const std::vector<std::string>& files,
                                    const AttributeReader& attributes) {
  CloudSplit out;
  for (const auto& f : files) {
    const auto bits = attributes.attributes(std::filesystem::path(f));
    (bits && (*bits & kCloudPlaceholderMask) ? out.placeholders : out.local).push_back(f);
  }
  return out;
}

}  // namespace tavrek
