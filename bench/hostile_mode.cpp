// tavrek-bench hostile-folders DIR [--copies N] [--tools-from SRC]: writes one
// folder per kind of hostile photo below DIR, N files each (default 8): tiny
// files whose decoder would make a far larger picture than a header fact says.
// bench/hostile_memory.sh scans each folder in a fresh process and reports its
// peak memory and how many of its photos got a hash.
//
//   gif-screenless      GIF without a screen size, one 2x2 frame at (11000, 11000),
//                       its data cut short: a 484 MB canvas, then a decode error
//   {big,slong,shadowed}-tiff-over    9000^2 RGB in one deflate strip: the picture
//                       and libtiff's strip buffer together exceed the limit
//   {big,slong,shadowed}-tiff-within  8000^2 RGB in strips of 16 rows: a real
//                       256 MB picture that a header reader of our own sizes wrong
//   heic-grid-20000, heic-grid-30000  a grid of one 64^2 tile whose output is
//                       20000^2 or 30000^2 while its ispe says 64^2
//   jpeg-progressive-cmyk  a 64^2 progressive CMYK JPEG whose frame says 11585^2
//   plain-jpeg          the reference: ordinary 3000x2000 JPEGs
#include <libdeflate.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_mode.h"
#include "bench_util.h"

namespace tavrek::bench {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* kUsage = "hostile-folders DIR [--copies N] [--tools-from SRC]";

void put(Bytes& b, std::uint64_t v, int n) {
  for (int i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

bool write(const fs::path& p, const Bytes& b) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  return static_cast<bool>(f.flush());
}

Bytes read(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

bool run(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }
std::string q(const fs::path& p) { return "'" + p.native() + "'"; }

Bytes screenless_gif() {
  Bytes b = {'G', 'I', 'F', '8', '9', 'a'};
  put(b, 0, 2), put(b, 0, 2), b.push_back(0), b.push_back(0), b.push_back(0);
  b.push_back(0x2C), put(b, 11000, 2), put(b, 11000, 2), put(b, 2, 2), put(b, 2, 2);
  b.push_back(0x80);
  b.insert(b.end(), {0, 0, 0, 255, 255, 255});
  b.insert(b.end(), {2, 2, 0x4C});
  return b;
}

// zlib streams of `rows` rows of w black RGB pixels each, one per strip: a few
// hundred kilobytes for a picture of hundreds of megabytes.
std::vector<Bytes> deflate_strips(std::uint32_t w, std::uint32_t h, std::uint32_t rows) {
  libdeflate_compressor* c = libdeflate_alloc_compressor(6);
  std::vector<Bytes> out;
  Bytes raw;
  for (std::uint32_t y = 0; y < h; y += rows) {
    const std::uint32_t n = std::min(rows, h - y);
    raw.assign(std::size_t{w} * n * 3, 0);
    Bytes z(libdeflate_zlib_compress_bound(c, raw.size()));
    z.resize(libdeflate_zlib_compress(c, raw.data(), raw.size(), z.data(), z.size()));
    out.push_back(std::move(z));
  }
  libdeflate_free_compressor(c);
  return out;
}

enum class SizeTags { plain_long, slong, shadowed };

// A little-endian TIFF or BigTIFF of w × h RGB, deflate strips of `rows` rows.
Bytes tiff(std::uint32_t w, std::uint32_t h, std::uint32_t rows, bool big, SizeTags tags) {
  const auto strips = deflate_strips(w, h, rows);
  Bytes b = {'I', 'I'};
  const int word = big ? 8 : 4;
  if (big) {
    put(b, 43, 2), put(b, 8, 2), put(b, 0, 2), put(b, 0, 8);
  } else {
    put(b, 42, 2), put(b, 0, 4);
  }
  // Strip data, then the offset and count arrays, then the directory.
  std::vector<std::uint64_t> offsets, counts;
  for (const auto& s : strips) {
    offsets.push_back(b.size());
    counts.push_back(s.size());
    b.insert(b.end(), s.begin(), s.end());
  }
  const std::uint64_t offsets_at = b.size();
  for (auto o : offsets) put(b, o, word);
  const std::uint64_t counts_at = b.size();
  for (auto c : counts) put(b, c, word);
  const std::uint64_t bits_at = b.size();
  put(b, 8, 2), put(b, 8, 2), put(b, 8, 2);
  const std::uint16_t long_type = 4, offset_type = big ? 16 : 4;
  const std::uint16_t size_type = tags == SizeTags::slong ? 9 : long_type;
  std::vector<std::array<std::uint64_t, 4>> e;
  e.push_back({256, size_type, 1, w});
  if (tags == SizeTags::shadowed) e.push_back({256, 3, 1, 64});
  e.push_back({257, size_type, 1, h});
  if (tags == SizeTags::shadowed) e.push_back({257, 3, 1, 64});
  const std::uint64_t n = strips.size();
  // Three SHORTs fit in a BigTIFF's value field, not in a TIFF's.
  const std::uint64_t bits = big ? (8 | 8 << 16 | std::uint64_t{8} << 32) : bits_at;
  for (const auto& rest : std::vector<std::array<std::uint64_t, 4>>{
           {258, 3, 3, bits}, {259, 3, 1, 8}, {262, 3, 1, 2},
           {273, offset_type, n, n == 1 ? offsets[0] : offsets_at}, {277, 3, 1, 3}, {278, long_type, 1, rows},
           {279, offset_type, n, n == 1 ? counts[0] : counts_at}}) {
    e.push_back(rest);
  }
  const std::uint64_t ifd = b.size();
  if (big) {
    put(b, e.size(), 8);
  } else {
    put(b, e.size(), 2);
  }
  for (const auto& [tag, type, count, value] : e) {
    put(b, tag, 2), put(b, type, 2), put(b, count, word);
    // SHORT values sit in the first bytes of the value field, little-endian: the same bytes.
    put(b, value, word);
  }
  put(b, 0, word);
  for (int i = 0; i < word; ++i) b[(big ? 8 : 4) + i] = static_cast<std::uint8_t>(ifd >> (8 * i));
  return b;
}

// Rewrites the first frame header's size.
bool set_frame_size(Bytes& jpeg, std::uint16_t w, std::uint16_t h) {
  for (std::size_t p = 2; p + 9 < jpeg.size();) {
    if (jpeg[p] != 0xFF) return false;
    const std::uint8_t m = jpeg[p + 1];
    const std::size_t len = std::size_t{jpeg[p + 2]} << 8 | jpeg[p + 3];
    if (m >= 0xC0 && m <= 0xC2) {
      jpeg[p + 5] = static_cast<std::uint8_t>(h >> 8), jpeg[p + 6] = static_cast<std::uint8_t>(h);
      jpeg[p + 7] = static_cast<std::uint8_t>(w >> 8), jpeg[p + 8] = static_cast<std::uint8_t>(w);
      return true;
    }
    p += 2 + len;
  }
  return false;
}

int hostile_folders(const std::vector<std::string>& argv) {
  const Args args(argv);
  const auto copies = args.count("copies", 8);
  if (const auto bad = args.check({"copies", "tools-from"}); !bad.empty() || args.positional().size() != 1 || !copies) {
    return usage_error(kUsage, bad);
  }
  const fs::path root = args.positional()[0];
  const fs::path src = args.option("tools-from").value_or(".");
  const fs::path tmp = root / ".sources";
  fs::create_directories(tmp);

  std::vector<std::pair<std::string, std::pair<std::string, Bytes>>> kinds;
  kinds.push_back({"gif-screenless", {"gif", screenless_gif()}});
  const struct {
    const char* name;
    bool big;
    SizeTags tags;
  } tiffs[] = {{"big", true, SizeTags::plain_long}, {"slong", false, SizeTags::slong}, {"shadowed", false, SizeTags::shadowed}};
  for (const auto& t : tiffs) {
    kinds.push_back({std::string(t.name) + "-tiff-over", {"tif", tiff(9000, 9000, 9000, t.big, t.tags)}});
    kinds.push_back({std::string(t.name) + "-tiff-within", {"tif", tiff(8000, 8000, 16, t.big, t.tags)}});
  }
  const fs::path tile = tmp / "tile.png";
  if (!run("convert -size 64x64 gradient:red-blue " + q(tile))) {
    std::fprintf(stderr, "convert failed\n");
    return 1;
  }
  for (const char* side : {"20000", "30000"}) {
    const fs::path out = tmp / (std::string("grid-") + side + ".heic");
    if (!run("python3 " + q(src / "bench" / "make_grid_heic.py") + " " + q(tile) + " " + q(out) + " 64 50 --states " +
             side + "x" + side)) {
      std::fprintf(stderr, "make_grid_heic.py failed (give --tools-from the source folder)\n");
      return 1;
    }
    kinds.push_back({std::string("heic-grid-") + side, {"heic", read(out)}});
  }
  const fs::path cmyk = tmp / "cmyk.jpg";
  if (!run("convert -size 64x64 gradient:red-blue -colorspace CMYK -interlace JPEG -quality 90 " + q(cmyk))) return 1;
  Bytes jpeg = read(cmyk);
  if (!set_frame_size(jpeg, 11585, 11585)) return 1;
  kinds.push_back({"jpeg-progressive-cmyk", {"jpg", jpeg}});
  const fs::path plain = tmp / "plain.jpg";
  if (!run("convert -size 3000x2000 plasma:fractal -seed 1 -quality 85 " + q(plain))) return 1;
  kinds.push_back({"plain-jpeg", {"jpg", read(plain)}});

  for (const auto& [kind, file] : kinds) {
    const fs::path dir = root / kind;
    fs::create_directories(dir);
    for (unsigned long i = 0; i < *copies; ++i) {
      if (!write(dir / ("photo-" + std::to_string(i) + "." + file.first), file.second)) return 1;
    }
    std::printf("{\"kind\":\"%s\",\"bytes\":%zu}\n", kind.c_str(), file.second.size());
  }
  fs::remove_all(tmp);
  return 0;
}

}  // namespace

TAVREK_BENCH_MODE("hostile-folders", kUsage, hostile_folders);

}  // namespace tavrek::bench
