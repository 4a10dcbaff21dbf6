/*
 * Builds the `Photo` record for one file. Each field comes from the analysis when it has a value,
 * otherwise from the file: its stat stamp, its header size, or its EXIF capture time.
 */
#include "info/photo_info.h"

#include "image/exif.h"
#include "info/date_time.h"
#include "info/file_stamp.h"
#include "info/header_size.h"
#include "info/path_text.h"
#include "walk/photo_files.h"

namespace tavrek {
namespace {

// From the analysis when it read the file's EXIF, else from the file.
std::optional<std::int64_t> exif_capture_time(const std::filesystem::path& path, const ImageAnalysis& analysis) {
  // When the analysis already read the EXIF data and found no date, the file is not read again.
  const auto text = analysis.exif_read ? analysis.exif_date_time : read_exif_date_time_original(path);
  if (!text) return std::nullopt;
  // The dash form is tried first, then the colon form; if both fail, the caller falls back to the
  // file time.
  if (auto t = parse_date_time_utc(*text, DateSeparator::dash)) return t;
  return parse_date_time_utc(*text, DateSeparator::colon);
}

}  // namespace

Photo read_photo_info(const std::filesystem::path& path, const ImageAnalysis& analysis,
                      std::string preview) {
  const FileStamp stamp = read_file_stamp(path);
  Photo p;
  p.path = path_text(path);
  p.name = name_text(path);
  p.size = stamp.size;
  if (analysis.size) {
    p.width = analysis.size->width;
    p.height = analysis.size->height;
  } else if (const auto header = read_header_size(path)) {
    // As stated in the header: not turned by any orientation.
    p.width = header->width;
    p.height = header->height;
  }
  if (analysis.taken) {
    p.taken = *analysis.taken;
  } else {
    // The modification time is the last resort, and it is 0 when stat failed.
    p.taken = exif_capture_time(path, analysis).value_or(stamp.mtime);
  }
  p.blur = analysis.blur;
  p.preview = std::move(preview);
  if (is_raw_file(path)) {
    std::string kind = *lower_extension(path);
    // ASCII-only uppercasing of the extension; for example, "orf" becomes "ORF".
    for (char& c : kind) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    p.kind = std::move(kind);
  }
  return p;
}

}  // namespace tavrek
