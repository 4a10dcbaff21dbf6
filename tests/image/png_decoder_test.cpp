#include <gtest/gtest.h>
#include <libdeflate.h>
#include <png.h>

#include <random>
#include <string>

#include "image/image_decoders.h"
#include "image/image_fixtures.h"
#include "support/temp_dir.h"

namespace tavrek {
namespace {

using testing::TempDir;

// libpng's simplified reader: 8 bits a sample, the file's own layout. For a
// file without colour-management chunks it gives the stored samples.
DecodeResult libpng_picture(const std::filesystem::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return std::unexpected(std::string(image.message));
  image.format &= PNG_FORMAT_FLAG_COLOR | PNG_FORMAT_FLAG_ALPHA;
  image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
  Picture p = Picture::unset(image.width, image.height, PNG_IMAGE_PIXEL_CHANNELS(image.format));
  const bool ok = png_image_finish_read(&image, nullptr, p.pixels.data(), 0, nullptr) != 0;
  png_image_free(&image);
  if (!ok) return std::unexpected(std::string(image.message));
  return p;
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}

void chunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data) {
  put32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  put32(out, libdeflate_crc32(0, out.data() + start, data.size() + 4));
}

struct PngSpec {
  std::uint32_t width = 5, height = 7;
  std::uint8_t colour = 2;      // 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
  std::uint8_t interlace = 0;
  std::size_t idat_piece = 0;   // split the compressed data into IDATs this long (0: one)
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> extra;  // chunks before the IDATs
};

// Random filtered rows, each row's filter type the next of 0 to 4: whatever
// pixels they stand for, libpng says which.
std::vector<std::uint8_t> png_bytes(const PngSpec& s, std::uint32_t seed) {
  const std::uint32_t channels = s.colour == 0 || s.colour == 3 ? 1 : s.colour == 4 ? 2 : s.colour == 2 ? 3 : 4;
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> raw;
  for (std::uint32_t y = 0; y < s.height; ++y) {
    raw.push_back(static_cast<std::uint8_t>(y % 5));
    for (std::uint32_t i = 0; i < s.width * channels; ++i) raw.push_back(static_cast<std::uint8_t>(rng()));
  }
  libdeflate_compressor* c = libdeflate_alloc_compressor(6);
  std::vector<std::uint8_t> z(libdeflate_zlib_compress_bound(c, raw.size()));
  z.resize(libdeflate_zlib_compress(c, raw.data(), raw.size(), z.data(), z.size()));
  libdeflate_free_compressor(c);

  std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> ihdr;
  put32(ihdr, s.width);
  put32(ihdr, s.height);
  ihdr.insert(ihdr.end(), {8, s.colour, 0, 0, s.interlace});
  chunk(out, "IHDR", ihdr);
  for (const auto& [type, data] : s.extra) chunk(out, type.c_str(), data);
  const std::size_t piece = s.idat_piece ? s.idat_piece : z.size();
  for (std::size_t at = 0; at < z.size(); at += piece) {
    chunk(out, "IDAT", std::vector<std::uint8_t>(z.begin() + at, z.begin() + std::min(z.size(), at + piece)));
  }
  chunk(out, "IEND", {});
  return out;
}

std::vector<std::uint8_t> be32(std::uint32_t v) {
  std::vector<std::uint8_t> b;
  put32(b, v);
  return b;
}

// `reference` holds the same samples as `path`, without the chunks that make
// libpng's simplified reader correct them.
void expect_as_libpng(const std::filesystem::path& path, const std::string& what,
                      const std::filesystem::path& reference = {}) {
  const DecodeResult ours = decode_png_file(path);
  const DecodeResult theirs = libpng_picture(reference.empty() ? path : reference);
  ASSERT_EQ(ours.has_value(), theirs.has_value()) << what << ": " << (ours ? theirs.error() : ours.error());
  if (!ours) return;
  EXPECT_EQ(ours->width, theirs->width) << what;
  EXPECT_EQ(ours->height, theirs->height) << what;
  EXPECT_EQ(ours->channels, theirs->channels) << what;
  EXPECT_TRUE(ours->pixels == theirs->pixels) << what;
}

// Every filter type at every pixel width, in one IDAT or many; the files the
// quick road leaves to libpng (transparency, interlacing, a palette, 16 bits);
// and damage, which must fail as libpng fails. A gamma or colour profile
// changes nothing: the picture is the stored samples, those libpng gives for
// the same file without them.
TEST(PngDecoder, GivesTheStoredSamplesForEveryKindOfFile) {
  TempDir dir;
  std::uint32_t seed = 1;
  const auto check = [&](const PngSpec& spec, const std::string& what) {
    const auto path = dir / ("case" + std::to_string(seed) + ".png");
    testing::write_bytes(path, png_bytes(spec, seed));
    PngSpec bare = spec;
    std::erase_if(bare.extra, [](const auto& c) { return c.first == "gAMA" || c.first == "sRGB" || c.first == "iCCP"; });
    const auto reference = dir / ("bare" + std::to_string(seed) + ".png");
    testing::write_bytes(reference, png_bytes(bare, seed++));
    expect_as_libpng(path, what, reference);
  };
  for (std::uint8_t colour : {0, 2, 4, 6}) {
    for (std::uint32_t width : {1u, 5u, 33u}) {
      for (std::size_t piece : {std::size_t{0}, std::size_t{7}}) {
        PngSpec s;
        s.colour = colour, s.width = width, s.idat_piece = piece;
        check(s, "colour " + std::to_string(colour) + ", width " + std::to_string(width) + ", piece " +
                     std::to_string(piece));
      }
    }
  }
  PngSpec srgb;
  srgb.extra = {{"gAMA", be32(45455)}, {"sRGB", {0}}, {"iCCP", {'x', 0, 0, 0x78, 0x9c, 3, 0, 0, 0, 0, 1}}};
  check(srgb, "sRGB gamma and unknown ancillary data");
  for (std::uint32_t gamma : {100000u, 220000u, 45455u}) {
    for (std::uint8_t colour : {2, 6, 3}) {
      PngSpec g;
      g.colour = colour;
      g.extra = {{"gAMA", be32(gamma)}};
      if (colour == 3) g.extra.push_back({"PLTE", std::vector<std::uint8_t>(768, 0x90)});
      check(g, "gamma " + std::to_string(gamma) + ", colour " + std::to_string(colour));
    }
    PngSpec g;
    g.interlace = 1;
    g.extra = {{"gAMA", be32(gamma)}, {"tRNS", {0, 1, 0, 2, 0, 3}}};
    check(g, "gamma " + std::to_string(gamma) + ", interlaced with tRNS");
  }
  PngSpec transparent;
  transparent.extra = {{"tRNS", {0, 1, 0, 2, 0, 3}}};
  check(transparent, "tRNS");
  PngSpec palette;
  palette.colour = 3;
  palette.extra = {{"PLTE", std::vector<std::uint8_t>(768, 0x40)}};
  check(palette, "palette");
  PngSpec interlaced;
  interlaced.interlace = 1;
  check(interlaced, "interlaced");

  const auto good = png_bytes(PngSpec{}, 99);
  auto bad_crc = good;
  bad_crc[bad_crc.size() - 16] ^= 1;  // the IDAT's CRC, just before IEND
  auto cut = std::vector<std::uint8_t>(good.begin(), good.end() - 20);
  for (const auto& [bytes, what] : {std::pair{bad_crc, "damaged IDAT"}, {cut, "cut short"}}) {
    const auto path = dir / (std::string(what) + ".png");
    testing::write_bytes(path, bytes);
    expect_as_libpng(path, what);
  }
  const auto deep = dir / "deep.png";
  testing::run_tool("convert -size 9x4 gradient:red-blue -depth 16 -define png:exclude-chunk=gAMA,cHRM,sRGB,bKGD PNG48:" +
                    testing::quoted(deep));
  expect_as_libpng(deep, "16 bits");
  const auto deep_gamma = dir / "deep-gamma.png";
  testing::run_tool("convert " + testing::quoted(deep) + " -set gamma 1.0 -depth 16 PNG48:" + testing::quoted(deep_gamma));
  expect_as_libpng(deep_gamma, "16 bits, linear gamma", deep);
}

}  // namespace
}  // namespace tavrek
