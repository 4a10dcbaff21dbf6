// The card-size picture of a photo: what the grids draw instead of the photo
// itself, so that a web view showing hundreds of camera-size photos holds and
// decodes pictures of a card's size rather than of the camera's.
//
// The picture looks as the web view draws the photo, and carries no orientation
// of its own: a JPEG (and a TIFF, which the page shows by its grid preview) is
// turned upright by its EXIF orientation as the analysis turns it, while a PNG,
// WebP, GIF or BMP stays as stored, since the web view applies no EXIF
// orientation to them. It keeps the photo's aspect, at the smallest size that
// still covers a card box: the grids crop their cells from it as they cropped
// them from the photo. A JPEG is reduced by libjpeg's scaled decoding
// first (1/2, 1/4 or 1/8, the smallest whose result still covers the box), a
// WebP by libwebp's scaling decoder; PNG, GIF, BMP and TIFF are decoded whole.
// The triangle filter then brings each to its exact size.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "image/image_analysis.h"
#include "image/picture.h"

namespace tavrek {

// A size in device pixels that a card picture covers.
struct CardBox {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const CardBox&) const = default;
};

// The largest cell of any grid, in CSS pixels: a duplicates card at its widest
// is under 30rem across with a 4:3 picture; the blurry grid's and the trash
// view's cells are smaller.
inline constexpr CardBox kCardCssBox{480, 360};

// The largest window scale factor a card is made for; a larger one gets the cards of this one.
inline constexpr int kMaxCardScale = 4;

// The box at a window's scale factor (device pixels per CSS pixel, 1 to
// kMaxCardScale).
CardBox card_box(int scale_factor);

// The preview-file variant of a box, "card-<w>x<h>": each box keeps its own
// files, so a window on a screen of another scale draws pictures made for it.
std::string card_variant(CardBox box);

// The smallest size of `picture`'s aspect (rounded to whole pixels) that is at
// least `box` on both sides; both sides at least 1.
ImageSize card_size(ImageSize picture, CardBox box);

// Whether a picture of this upright size is worth reducing: it exceeds its card
// size by more than a quarter on each side. A smaller one is served as it is.
bool card_reduces(ImageSize picture, CardBox box);

// How the JPEG and WebP pictures are reduced; `full` decodes at full size and
// resizes after, the reference the scaled decode is measured against.
enum class CardDecode { scaled, full };

// Why a photo has no card picture; each is served as the photo itself.
enum class NotReduced {
  small,        // no larger than about its card
  unsupported,  // a kind without a decoder here (RAW and HEIF go by their preview, AVIF has none)
  undecodable,  // unreadable, damaged, over the allocation limit, or not what its name says
  translucent,  // has see-through pixels, which a JPEG cannot keep
};

// The card picture (8-bit grey or RGB) of the photo open at `fd`,
// named `path` (its extension picks the decoder). Reads `fd` with pread: its
// offset is left as it was.
std::expected<Picture, NotReduced> card_picture(int fd, const std::filesystem::path& path, CardBox box,
                                                CardDecode decode = CardDecode::scaled);

// The same as a JPEG at the previews' quality.
std::expected<std::vector<std::uint8_t>, NotReduced> card_jpeg(int fd, const std::filesystem::path& path,
                                                               CardBox box, CardDecode decode = CardDecode::scaled);

}  // namespace tavrek
