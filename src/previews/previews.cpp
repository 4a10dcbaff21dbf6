#include "previews/previews.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <system_error>
#include <thread>

#include "image/embedded_jpeg.h"
#include "image/exif.h"
#include "image/file_bytes.h"
#include "image/heif_decoder.h"
#include "image/image_decoders.h"
#include "image/jpeg_codec.h"
#include "image/orientation.h"
#include "image/pixel_convert.h"
#include "image/raw_tiff.h"
#include "info/exact_path.h"
#include "info/path_text.h"
#include "platform/staged_file.h"
#include "previews/preview_jpeg.h"
#include "sha256/sha256.h"
#include "walk/photo_files.h"

namespace tavrek {
namespace {

bool metadata_readable(const std::filesystem::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0;
}

// The upright full-size picture of a RAW photo: its largest embedded JPEG, turned
// by the TIFF walk's orientation.
std::expected<Picture, std::string> raw_detail_picture(const std::filesystem::path& path) {
  auto bytes = read_file_bytes(path);
  if (!bytes) return std::unexpected(bytes.error());
  const RawTiffInfo info = parse_raw_tiff(*bytes);
  const auto jpeg = find_embedded_jpeg(*bytes);
  if (!jpeg) return std::unexpected("no embedded rendition");
  auto picture = decode_jpeg(*jpeg);
  if (!picture) return std::unexpected(picture.error());
  apply_orientation(*picture, info.orientation.value_or(1));
  return picture;
}

bool is_tiff_file(const std::filesystem::path& path) {
  const std::string ext = lower_extension(path).value_or("");
  return ext == "tif" || ext == "tiff";
}

// A TIFF is turned by its EXIF orientation, as the analysis turns it.
std::expected<std::vector<std::uint8_t>, std::string> tiff_detail_jpeg(const std::filesystem::path& path) {
  auto picture = decode_tiff_file(path);
  if (!picture) return std::unexpected("could not decode");
  apply_orientation(*picture, read_exif_orientation(path));
  const Picture rgb = to_rgb(picture->view());
  return encode_jpeg(rgb.view(), kPreviewQuality);
}

std::expected<std::vector<std::uint8_t>, std::string> heif_detail_jpeg(const std::filesystem::path& path) {
  auto bytes = read_file_bytes(path);
  if (!bytes) return std::unexpected("could not decode");
  // One request at a time is the usual case, so the tiles may use every core.
  const int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  auto picture = decode_heif_bytes(*bytes, threads);
  if (!picture) return std::unexpected("could not decode");
  const std::uint16_t o = heif_remaining_orientation(*bytes);
  // An upright interleaved picture goes to the encoder from libheif's buffer, uncopied.
  const auto* interleaved = std::get_if<PixelView>(&picture->pixels());
  if (interleaved && !orientation_turns(o)) return encode_jpeg(*interleaved, kPreviewQuality);
  Picture rgb = picture->rgb();
  apply_orientation(rgb, o);
  return encode_jpeg(rgb.view(), kPreviewQuality);
}

}  // namespace

std::optional<std::filesystem::path> previews_path(const AppFolders& folders) {
  if (!folders.local) return std::nullopt;
  return *folders.local / "previews";
}

std::optional<std::filesystem::path> previews_dir(const AppFolders& folders) {
  auto path = previews_path(folders);
  if (!path) return std::nullopt;
  std::filesystem::path dir = std::move(*path);
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec || !std::filesystem::is_directory(dir, ec)) return std::nullopt;
  return dir;
}

void remove_stale_previews(const std::filesystem::path& dir) { remove_stale_temporary_files(dir); }

std::string preview_key_text(const std::filesystem::path& photo, std::string_view variant) {
  struct stat st {};
  return preview_key_text(photo, variant, ::stat(photo.c_str(), &st) == 0 ? &st : nullptr);
}

std::string preview_key_text(const std::filesystem::path& photo, std::string_view variant, const struct stat* st) {
  // Unlike a photo's record, the key keeps the length of a file modified before
  // 1970; only its time becomes 0.
  std::uint64_t length = 0;
  std::int64_t mtime = 0;
  if (st) {
    length = static_cast<std::uint64_t>(st->st_size);
    mtime = st->st_mtim.tv_sec < 0 ? 0 : static_cast<std::int64_t>(st->st_mtim.tv_sec);
  }
  // The name as stored, which is its text when valid UTF-8: two names that
  // read the same once repaired must not share a preview.
  std::string key = photo.native();
  key += "|2|";
  key += variant;
  key += '|';
  key += std::to_string(mtime);
  key += '|';
  key += std::to_string(length);
  return key;
}

std::string preview_file_name(const std::filesystem::path& photo, std::string_view variant) {
  return text_sha256(preview_key_text(photo, variant)) + ".jpg";
}

std::string preview_file_name(const std::filesystem::path& photo, std::string_view variant, const struct stat& st) {
  return text_sha256(preview_key_text(photo, variant, &st)) + ".jpg";
}

std::string write_grid_preview(const std::filesystem::path& dir, const std::filesystem::path& photo,
                               std::span<const std::uint8_t> jpeg) {
  const std::filesystem::path p = dir / preview_file_name(photo, "grid");
  if (!metadata_readable(p)) (void)write_file_whole(p, jpeg, ExistingTarget::keep);
  return path_text(p);
}

std::expected<std::string, std::string> render_detail_preview(AppHandle& app, const std::string& path_text_in) {
  auto exact = resolve_path_text(path_text_in);
  if (!exact) return std::unexpected(exact.error());
  const std::filesystem::path path(std::move(*exact));
  const bool raw = is_raw_file(path), tiff = is_tiff_file(path);
  if (!raw && !tiff && !is_heif_file(path)) return path_text_in;
  const auto dir = previews_dir(app.folders);
  if (!dir) return path_text_in;
  const std::filesystem::path p = *dir / preview_file_name(path, "detail");
  if (metadata_readable(p)) return path_text(p);

  std::expected<std::vector<std::uint8_t>, std::string> jpeg;
  if (raw) {
    auto picture = raw_detail_picture(path);
    if (!picture) return std::unexpected(picture.error());
    // Grey renditions are spread to RGB like every other preview.
    const Picture rgb = picture->channels == 3 ? std::move(*picture) : to_rgb(picture->view());
    jpeg = encode_jpeg(rgb.view(), kPreviewQuality);
  } else if (tiff) {
    jpeg = tiff_detail_jpeg(path);
  } else {
    jpeg = heif_detail_jpeg(path);
  }
  if (!jpeg) return std::unexpected(jpeg.error());
  remove_stale_previews(*dir);
  // A request for the same photo that finished first has put the same bytes there.
  if (auto w = write_file_whole(p, *jpeg, ExistingTarget::keep); !w) return std::unexpected(w.error());
  return path_text(p);
}

}  // namespace tavrek
