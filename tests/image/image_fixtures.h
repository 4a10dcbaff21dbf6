// Fixtures for the image tests: pictures with a known pattern, files made with
// ImageMagick, heif-enc and exiftool, and small containers built byte by byte.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <turbojpeg.h>

#include "image/image_libraries.h"
#include "image/jpeg_codec.h"
#include "image/picture.h"
#include "support/temp_dir.h"

namespace tavrek::testing {

// Runs a shell command line; the test fails when it does not exit with 0.
inline void run_tool(const std::string& command) {
  const int rc = std::system((command + " >/dev/null 2>&1").c_str());
  ASSERT_EQ(rc, 0) << command;
}

inline std::string quoted(const std::filesystem::path& p) { return "'" + p.native() + "'"; }

// An asymmetric RGB pattern: a dark-to-light ramp from the left, a brighter top
// half, and a bright block near the top-left corner, so every turn and mirror
// gives a different picture and hash.
inline Picture pattern_picture(std::uint32_t w, std::uint32_t h) {
  Picture p(w, h, 3);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint8_t* px = p.row(y) + 3 * x;
      int v = static_cast<int>(200 * x / w) + (y < h / 2 ? 40 : 0);
      if (x < w / 4 && y < h / 3) v = 250;
      px[0] = static_cast<std::uint8_t>(v);
      px[1] = static_cast<std::uint8_t>(v * 3 / 4);
      px[2] = static_cast<std::uint8_t>(255 - v);
    }
  }
  return p;
}

// Fine detail over a slow ramp, in every channel, so that each layout's
// decoded samples differ from row to row and from column to column, and the
// sharpness score hangs on every pixel.
inline Picture detailed_picture(std::uint32_t w, std::uint32_t h, std::uint32_t channels) {
  std::mt19937 rng(w * 31 + h + channels);
  std::uniform_int_distribution<int> noise(-40, 40);
  Picture p(w, h, channels);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      for (std::uint32_t c = 0; c < channels; ++c) {
        const int v = static_cast<int>(60 + 120 * x / w + 40 * c) + ((x / 3 + y / 2) % 2 ? 30 : 0) + noise(rng);
        p.row(y)[x * channels + c] = static_cast<std::uint8_t>(std::clamp(v, 0, 255));
      }
    }
  }
  return p;
}

inline std::vector<std::uint8_t> jpeg_bytes(const Picture& p, int quality = 95) {
  auto j = encode_jpeg(p.view(), quality);
  EXPECT_TRUE(j.has_value());
  return j.value_or(std::vector<std::uint8_t>{});
}

// A JPEG made by TurboJPEG from 1 (grey), 3 (RGB) or 4 (CMYK) channel pixels,
// with its subsampling and flags (TJFLAG_PROGRESSIVE for a file of many scans).
inline std::vector<std::uint8_t> turbojpeg_bytes(const Picture& p, int subsamp, int flags, int quality = 90) {
  tjhandle h = tjInitCompress();
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  const int format = p.channels == 1 ? TJPF_GRAY : p.channels == 4 ? TJPF_CMYK : TJPF_RGB;
  const int rc = tjCompress2(h, p.pixels.data(), static_cast<int>(p.width), 0, static_cast<int>(p.height), format,
                             &buf, &size, subsamp, quality, flags);
  EXPECT_EQ(rc, 0) << tjGetErrorStr2(h);
  std::vector<std::uint8_t> out(buf, buf + (rc == 0 ? size : 0));
  tjFree(buf);
  tjDestroy(h);
  return out;
}

// The picture TurboJPEG decodes whole from JPEG bytes, in the channels it
// decodes to (CMYK as 4), or an empty picture when it refuses them.
inline Picture turbojpeg_picture(const std::vector<std::uint8_t>& jpeg) {
  tjhandle h = tjInitDecompress();
  int w = 0, ht = 0, sub = 0, cs = 0;
  Picture p;
  if (tjDecompressHeader3(h, jpeg.data(), jpeg.size(), &w, &ht, &sub, &cs) == 0) {
    const std::uint32_t c = cs == TJCS_GRAY ? 1 : (cs == TJCS_CMYK || cs == TJCS_YCCK) ? 4 : 3;
    p = Picture(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(ht), c);
    const int format = c == 1 ? TJPF_GRAY : c == 4 ? TJPF_CMYK : TJPF_RGB;
    if (tjDecompress2(h, jpeg.data(), jpeg.size(), p.pixels.data(), w, 0, ht, format, 0) != 0 &&
        tjGetErrorCode(h) != TJERR_WARNING) {
      p = Picture();
    }
  }
  tjDestroy(h);
  return p;
}

inline void write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& b) {
  std::filesystem::create_directories(path.parent_path());
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  if (!b.empty()) std::fwrite(b.data(), 1, b.size(), f);
  std::fclose(f);
}

inline int popcount64(std::uint64_t v) { return __builtin_popcountll(v); }

// The pattern picture of `w` × `h` in `dir` as a JPEG and as a 16-bit PNG: the
// sources heif-enc makes the 8-bit and 10-bit HEIC test files from.
struct HeicSources {
  std::filesystem::path jpg, png16;
};
inline HeicSources write_heic_sources(const std::filesystem::path& dir, std::uint32_t w, std::uint32_t h) {
  HeicSources s{dir / "source.jpg", dir / "source16.png"};
  write_bytes(s.jpg, jpeg_bytes(pattern_picture(w, h), 92));
  run_tool("convert " + quoted(s.jpg) + " -depth 16 PNG48:" + quoted(s.png16));
  return s;
}

// The image libraries are set up once per test process, as the program does.
class ImageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { init_image_libraries(); }
};

// The same, with a folder of its own for the files a test makes.
class ImageFilesTest : public ImageTest {
 protected:
  TempDir dir;
};

}  // namespace tavrek::testing
