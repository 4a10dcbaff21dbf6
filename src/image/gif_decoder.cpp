#include <gif_lib.h>

#include <algorithm>
#include <vector>

#include "image/file_bytes.h"
#include "image/image_decoders.h"
#include "platform/photo_file.h"

namespace tavrek {
namespace {

struct GifCloser {
  void operator()(GifFileType* g) const {
    int err = 0;
    DGifCloseFile(g, &err);
  }
};
using GifPtr = std::unique_ptr<GifFileType, GifCloser>;

std::string gif_error(int code) {
  const char* s = GifErrorString(code);
  return s ? s : "GIF decoding failed";
}

std::expected<GifPtr, std::string> open_gif(const std::filesystem::path& path) {
  auto fd = open_photo_file(path.c_str());
  if (!fd) return std::unexpected(system_error_text(fd.error()));
  int err = 0;
  // giflib owns the descriptor from here on, and closes it also when it fails.
  GifPtr gif(DGifOpenFileHandle(fd->release(), &err));
  if (!gif) return std::unexpected(gif_error(err));
  return gif;
}

struct FirstFrame {
  std::uint32_t width = 0, height = 0;  // the canvas the frame is drawn on
  int transparent = -1;
};

// Reads up to the first frame's descriptor. The picture is the logical screen
// with that frame drawn on it; a file that declares no screen is as large as
// the frame reaches. Both the decode and its memory estimate take this size.
std::expected<FirstFrame, std::string> first_frame(GifFileType* g) {
  FirstFrame f;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(g, &type) == GIF_ERROR) return std::unexpected(gif_error(g->Error));
    if (type == TERMINATE_RECORD_TYPE) return std::unexpected("GIF file without an image");
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(g, &code, &ext) == GIF_ERROR) return std::unexpected(gif_error(g->Error));
      if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) {
        f.transparent = (ext[1] & 1) ? ext[4] : -1;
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
    f.width = g->SWidth > 0 ? static_cast<std::uint32_t>(g->SWidth) : static_cast<std::uint32_t>(d.Left + d.Width);
    f.height = g->SHeight > 0 ? static_cast<std::uint32_t>(g->SHeight) : static_cast<std::uint32_t>(d.Top + d.Height);
    if (!fits_allocation_limit(f.width, f.height, 4)) return std::unexpected(allocation_limit_text());
    return f;
  }
}

}  // namespace

std::expected<DecodeNeed, std::string> gif_decode_need(const std::filesystem::path& path) {
  auto gif = open_gif(path);
  if (!gif) return std::unexpected(gif.error());
  const auto f = first_frame(gif->get());
  if (!f) return std::unexpected(f.error());
  const std::uint64_t pixels = std::uint64_t{f->width} * f->height;
  return DecodeNeed{pixels, pixels * 4};
}

DecodeResult decode_gif_file(const std::filesystem::path& path) {
  auto gif = open_gif(path);
  if (!gif) return std::unexpected(gif.error());
  GifFileType* g = gif->get();
  const auto frame = first_frame(g);
  if (!frame) return std::unexpected(frame.error());
  const GifImageDesc& d = g->Image;
  const std::uint32_t sw = frame->width, sh = frame->height;
  const int transparent = frame->transparent;
  const ColorMapObject* map = d.ColorMap ? d.ColorMap : g->SColorMap;
  if (!map) return std::unexpected("GIF frame without a colour map");

  // The frame's colour indices first: a file whose data stops short fails here,
  // before the canvas, which may be far larger than the frame, is allocated.
  const std::size_t fw = static_cast<std::size_t>(d.Width);
  std::vector<GifPixelType> indices(fw * static_cast<std::size_t>(d.Height));
  const auto read_row = [&](int row) { return DGifGetLine(g, indices.data() + fw * row, d.Width) != GIF_ERROR; };
  if (d.Interlace) {
    static constexpr int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
      for (int row = kStart[pass]; row < d.Height; row += kStep[pass]) {
        if (!read_row(row)) return std::unexpected(gif_error(g->Error));
      }
    }
  } else {
    for (int row = 0; row < d.Height; ++row) {
      if (!read_row(row)) return std::unexpected(gif_error(g->Error));
    }
  }

  Picture p(sw, sh, 4);  // transparent black where the frame does not reach
  for (int row = 0; row < d.Height; ++row) {
    const std::int64_t y = std::int64_t{d.Top} + row;
    if (y < 0 || y >= sh) continue;
    std::uint8_t* out = p.row(static_cast<std::uint32_t>(y));
    const GifPixelType* line = indices.data() + fw * row;
    for (int x = 0; x < d.Width; ++x) {
      const std::int64_t px = std::int64_t{d.Left} + x;
      if (px < 0 || px >= sw) continue;
      const int idx = line[x];
      if (idx == transparent || idx >= map->ColorCount) continue;
      std::uint8_t* o = out + px * 4;
      o[0] = map->Colors[idx].Red, o[1] = map->Colors[idx].Green, o[2] = map->Colors[idx].Blue, o[3] = 255;
    }
  }
  return p;
}

}  // namespace tavrek
