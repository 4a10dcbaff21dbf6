// The `Photo` of one freshly analysed file: the analysis's values first, then the
// file's own metadata, EXIF capture time and header size as fall-backs.
#pragma once

#include <filesystem>
#include <string>

#include "image/image_analysis.h"
#include "records/records.h"

namespace tavrek {

// Never fails. `preview` is the preview text the caller settled (a grid preview's
// path text, or the photo's own path text).
Photo read_photo_info(const std::filesystem::path& path, const ImageAnalysis& analysis,
                      std::string preview);

}  // namespace tavrek
