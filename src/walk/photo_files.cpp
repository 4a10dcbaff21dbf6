#include "walk/photo_files.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "info/path_text.h"

namespace tavrek {
namespace {

constexpr std::array<std::string_view, 12> kRaw = {"dng", "arw", "sr2", "srf", "cr2", "cr3",
                                                    "nef", "nrw", "orf", "rw2", "raf", "pef"};
constexpr std::array<std::string_view, 9> kOther = {"jpg", "jpeg", "png",  "gif", "bmp",
                                                    "tif", "tiff", "webp", "avif"};
constexpr std::array<std::string_view, 2> kHeif = {"heic", "heif"};

template <std::size_t N>
bool in(const std::array<std::string_view, N>& list, const std::optional<std::string>& ext) {
  return ext && std::find(list.begin(), list.end(), *ext) != list.end();
}

}  // namespace

std::optional<std::string> lower_extension(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  std::string ext = name.substr(dot + 1);
  if (!is_valid_utf8(ext)) return std::nullopt;
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ext;
}

bool is_photo_file(const std::filesystem::path& path) {
  const auto ext = lower_extension(path);
  return in(kOther, ext) || in(kRaw, ext) || in(kHeif, ext);
}

bool is_raw_file(const std::filesystem::path& path) { return in(kRaw, lower_extension(path)); }

bool is_heif_file(const std::filesystem::path& path) { return in(kHeif, lower_extension(path)); }

}  // namespace tavrek
