// Analysis of one photo file: its picture decoded by the road its extension picks
// (RAW: the largest embedded JPEG; HEIF: libheif; other: the codec of the
// extension), turned upright, then hashed and scored. RAW, HEIF and TIFF photos,
// which the page cannot show as they are, also get a grid preview.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tavrek {

class Cancel;

struct ImageSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const ImageSize&) const = default;
};

struct ImageAnalysis {
  std::optional<std::uint64_t> phash;  // difference hash of the upright picture
  std::optional<double> blur;          // sharpness score; may be NaN, written as null
  std::optional<std::int64_t> taken;   // RAW only: capture time from the TIFF walk, UTC seconds
  std::optional<std::vector<std::uint8_t>> preview_jpeg;  // RAW, HEIF and TIFF only: grid preview bytes
  std::optional<ImageSize> size;       // the upright picture's size
  // Whether the analysis read the file's EXIF (from the bytes it held for the
  // decode), and the DateTimeOriginal text it found there: the photo info then
  // takes it from here instead of reading the file once more.
  bool exif_read = false;
  std::optional<std::string> exif_date_time;
};

// Knobs the benchmarks turn; the defaults are what the program uses.
struct AnalysisOptions {
  // Threads one HEIF decode may use, for the tiles of a grid image and within
  // one HEVC picture (0: the calling thread). The scan's memory budget lets
  // only one or two full-size HEIF photos decode at a time, so each of them
  // gets several cores while the other workers take small files.
  int heif_threads = 8;
  // When set, the search for a RAW file's embedded JPEG gives up once it is.
  const Cancel* cancel = nullptr;
};

// Never fails: whatever cannot be read or decoded is absent. `phash` and `blur`
// are present together, exactly when a picture was decoded. Safe to call from
// many threads at once.
ImageAnalysis analyse_image(const std::filesystem::path& path, const AnalysisOptions& options = {});

}  // namespace tavrek
