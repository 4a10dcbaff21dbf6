#include "info/photo_info.h"

#include "info/file_stamp.h"
#include "info/path_text.h"
#include "walk/photo_files.h"

namespace tavrek {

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
  }
  p.taken = analysis.taken ? *analysis.taken : stamp.mtime;
  p.blur = analysis.blur;
  p.preview = std::move(preview);
  if (is_raw_file(path)) {
    std::string kind = *lower_extension(path);
    for (char& c : kind) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    p.kind = std::move(kind);
  }
  return p;
}

}  // namespace tavrek
