#include <gif_lib.h>

#include <algorithm>
#include <vector>

#include "image/image_decoders.h"

namespace tavrek {
namespace {

struct GifCloser {
  void operator()(GifFileType* g) const {
    int err = 0;
    DGifCloseFile(g, &err);
  }
};

std::string gif_error(int code) {
  const char* s = GifErrorString(code);
  return s ? s : "GIF decoding failed";
}

}  // namespace

DecodeResult decode_gif_file(const std::filesystem::path& path) {
  int err = 0;
  std::unique_ptr<GifFileType, GifCloser> gif(DGifOpenFileName(path.c_str(), &err));
  if (!gif) return std::unexpected(gif_error(err));
  GifFileType* g = gif.get();

  int transparent = -1;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(g, &type) == GIF_ERROR) return std::unexpected(gif_error(g->Error));
    if (type == TERMINATE_RECORD_TYPE) return std::unexpected("GIF file without an image");
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(g, &code, &ext) == GIF_ERROR) return std::unexpected(gif_error(g->Error));
      if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) {
        transparent = (ext[1] & 1) ? ext[4] : -1;
      }
      while (ext) {
        if (DGifGetExtensionNext(g, &ext) == GIF_ERROR) return std::unexpected(gif_error(g->Error));
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;

    if (DGifGetImageDesc(g) == GIF_ERROR) return std::unexpected(gif_error(g->Error));
    const GifImageDesc& d = g->Image;
    if (d.Width <= 0 || d.Height <= 0) return std::unexpected("GIF frame without pixels");
    // The picture is the logical screen with the first frame drawn on it; a file
    // that declares no screen is as large as its frame.
    const std::uint32_t sw = g->SWidth > 0 ? g->SWidth : d.Left + d.Width;
    const std::uint32_t sh = g->SHeight > 0 ? g->SHeight : d.Top + d.Height;
    if (!fits_allocation_limit(sw, sh, 4)) return std::unexpected(allocation_limit_text());
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : g->SColorMap;
    if (!map) return std::unexpected("GIF frame without a colour map");

    Picture p(sw, sh, 4);  // transparent black where the frame does not reach
    std::vector<GifPixelType> line(static_cast<std::size_t>(d.Width));
    auto draw = [&](int row) {
      const std::int64_t y = std::int64_t{d.Top} + row;
      if (y < 0 || y >= sh) return;
      std::uint8_t* out = p.row(static_cast<std::uint32_t>(y));
      for (int x = 0; x < d.Width; ++x) {
        const std::int64_t px = std::int64_t{d.Left} + x;
        if (px < 0 || px >= sw) continue;
        const int idx = line[static_cast<std::size_t>(x)];
        if (idx == transparent || idx >= map->ColorCount) continue;
        std::uint8_t* o = out + px * 4;
        o[0] = map->Colors[idx].Red, o[1] = map->Colors[idx].Green, o[2] = map->Colors[idx].Blue, o[3] = 255;
      }
    };
    if (d.Interlace) {
      static constexpr int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; ++pass) {
        for (int row = kStart[pass]; row < d.Height; row += kStep[pass]) {
          if (DGifGetLine(g, line.data(), d.Width) == GIF_ERROR) return std::unexpected(gif_error(g->Error));
          draw(row);
        }
      }
    } else {
      for (int row = 0; row < d.Height; ++row) {
        if (DGifGetLine(g, line.data(), d.Width) == GIF_ERROR) return std::unexpected(gif_error(g->Error));
        draw(row);
      }
    }
    return p;
  }
}

}  // namespace tavrek
