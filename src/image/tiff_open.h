// libtiff opened the way every reader of a photo opens it, and what decoding its
// first directory takes, as libtiff itself reads the file: BigTIFF, size tags of
// any type libtiff accepts, the first of two size tags. A header reader of our
// own could see another size, and the limit must hold for the one decoded.
#pragma once

#include <tiffio.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "image/image_decoders.h"

namespace tavrek {

struct TiffCloser {
  void operator()(TIFF* t) const { TIFFClose(t); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

// Read, not mapped ("m"), so a file cut short while open is an error, not a
// crash; no single allocation of libtiff beyond the allocation limit. Errors
// land in `error`, which must outlive the handle; warnings are dropped.
std::expected<TiffPtr, std::string> open_tiff(const std::filesystem::path& path, std::string& error);

// Bytes that decoding the current directory to RGBA holds at once: the picture
// and libtiff's buffer of one strip or tile (one per sample for planes stored
// apart). None when the directory has no size.
std::optional<std::uint64_t> tiff_decode_need(TIFF* tif);

// The same for a file, opened for the purpose, with its pixel count; an error
// where the decode fails before it allocates.
std::expected<DecodeNeed, std::string> tiff_file_decode_need(const std::filesystem::path& path);

}  // namespace tavrek
