/*
 * Reads only as many bytes as needed to learn the pixel size a file's header states. `header_size`
 * reads the first 4 KiB and picks a format by its signature. PNG, GIF, BMP and WebP sizes come
 * straight from that prefix; JPEG segments, the first TIFF directory and BMFF boxes are walked
 * through the `Source`, which reads further on demand. `MemorySource` serves a buffer and
 * `FileSource` an open descriptor through a reusable window. The public functions differ only in
 * where the bytes come from and whether the extra JPEG and HEIF facts are kept.
 */
#include "info/header_size.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "image/bmff.h"
#include "image/byte_reader.h"
#include "image/file_bytes.h"
#include "platform/photo_file.h"

namespace tavrek {
namespace {

using SizeResult = std::expected<HeaderFacts, std::string>;

// Random access to the file's bytes; a read beyond the end gives fewer bytes.
class Source {
 public:
  virtual ~Source() = default;
  virtual std::uint64_t size() const = 0;
  // Up to `n` bytes at `pos`; an I/O error is reported as an error text.
  virtual std::expected<std::vector<std::uint8_t>, std::string> read(std::uint64_t pos, std::size_t n) const = 0;
};

class MemorySource final : public Source {
 public:
  explicit MemorySource(std::span<const std::uint8_t> b) : b_(b) {}
  std::uint64_t size() const override { return b_.size(); }
  std::expected<std::vector<std::uint8_t>, std::string> read(std::uint64_t pos, std::size_t n) const override {
    if (pos >= b_.size()) return std::vector<std::uint8_t>{};
    // The read is clipped at the end of the buffer. For example, with 10 bytes, read(8, 4) gives 2
    // bytes.
    const std::size_t k = std::min<std::uint64_t>(n, b_.size() - pos);
    return std::vector<std::uint8_t>(b_.begin() + static_cast<std::ptrdiff_t>(pos),
                                     b_.begin() + static_cast<std::ptrdiff_t>(pos + k));
  }

 private:
  std::span<const std::uint8_t> b_;
};

// Reads through a 64 KiB window, so walking many small segments costs few calls.
class FileSource final : public Source {
 public:
  FileSource(UniqueFd fd, std::uint64_t size) : fd_(std::move(fd)), size_(size) {}
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;
  std::uint64_t size() const override { return size_; }
  std::expected<std::vector<std::uint8_t>, std::string> read(std::uint64_t pos, std::size_t n) const override {
    // The window is refilled whenever a request that fits in it is not wholly inside it. It starts
    // empty at 0, so the first read always refills. It is loaded from `pos`; for example,
    // read(100000, 4) loads bytes 100000 to 165535.
    if (n <= kWindow && (pos < window_pos_ || pos + n > window_pos_ + window_.size())) {
      auto w = pread_all(pos, kWindow);
      if (!w) return w;
      window_ = std::move(*w);
      window_pos_ = pos;
    }
    if (n <= kWindow) {
      const std::size_t off = static_cast<std::size_t>(pos - window_pos_);
      // Near the end of the file the window holds fewer than `kWindow` bytes, so `k` shrinks and
      // `off` is capped at the window's length.
      const std::size_t k = std::min(n, window_.size() - std::min(off, window_.size()));
      return std::vector<std::uint8_t>(window_.begin() + static_cast<std::ptrdiff_t>(off),
                                       window_.begin() + static_cast<std::ptrdiff_t>(off + k));
    }
    // A request larger than the window is read directly, and the window is left as it was.
    return pread_all(pos, n);
  }

 private:
  static constexpr std::size_t kWindow = 64 << 10;

  std::expected<std::vector<std::uint8_t>, std::string> pread_all(std::uint64_t pos, std::size_t n) const {
    std::vector<std::uint8_t> out(n);
    std::size_t have = 0;
    while (have < n) {
      // `pread` leaves the descriptor's offset unchanged, so reads at different positions do not
      // depend on one another.
      const ssize_t k = ::pread(fd_.get(), out.data() + have, n - have, static_cast<off_t>(pos + have));
      if (k < 0) {
        if (errno == EINTR) continue;
        return std::unexpected(system_error_text(errno));
      }
      // End of file: the result is shorter than `n`, which callers treat as a short read.
      if (k == 0) break;
      have += static_cast<std::size_t>(k);
    }
    out.resize(have);
    return out;
  }

  UniqueFd fd_;
  std::uint64_t size_;
  mutable std::vector<std::uint8_t> window_;
  mutable std::uint64_t window_pos_ = 0;
};

const std::string kTruncated = "header cut short";

SizeResult jpeg_size(const Source& s) {
  // Starts after the two signature bytes that `header_size` has already matched.
  std::uint64_t pos = 2;
  for (;;) {
    // Reads the marker and, when present, its two-byte length together.
    auto head = s.read(pos, 4);
    if (!head) return std::unexpected(head.error());
    if (head->size() < 2) return std::unexpected(kTruncated);
    if ((*head)[0] != 0xFF) return std::unexpected("JPEG marker expected");
    const std::uint8_t m = (*head)[1];
    if (m == 0xFF) {  // fill byte before a marker
      pos += 1;
      continue;
    }
    if (m == 0x01 || (m >= 0xD0 && m <= 0xD7)) {  // markers without a length
      pos += 2;
      continue;
    }
    // Reaching either of these markers before a frame header ends the search with an error.
    if (m == 0xD9 || m == 0xDA) return std::unexpected("JPEG without a frame header");
    if (head->size() < 4) return std::unexpected(kTruncated);
    const std::uint32_t len = std::uint32_t{(*head)[2]} << 8 | (*head)[3];
    if (len < 2) return std::unexpected("JPEG segment length too small");
    // Frame headers are the codes 0xC0 to 0xCF, except three codes in that range that mark other
    // kinds of segment.
    const bool sof = m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
    if (sof) {
      auto body = s.read(pos + 4, 5);
      if (!body) return std::unexpected(body.error());
      // The segment's length must cover the five bytes read, counted after its own two length
      // bytes.
      if (body->size() < 5 || len < 7) return std::unexpected(kTruncated);
      const auto& b = *body;
      // SOF2, SOF6, SOF10, SOF14: progressive, decoded through whole-picture coefficient buffers.
      const bool progressive = (m & 0x03) == 0x02;
      // Body bytes 1–2 hold the height and 3–4 the width, both big-endian; `ImageSize` takes the
      // width first. For example, 0xC2 & 3 == 2 is progressive, while 0xC0 is not.
      return HeaderFacts{{std::uint32_t{b[3]} << 8 | b[4], std::uint32_t{b[1]} << 8 | b[2]}, progressive};
    }
    // Skips the two marker bytes plus `len`, which counts its own two bytes. For example, len 16
    // at pos 2 moves to 20.
    pos += 2 + len;
  }
}

SizeResult tiff_size(const Source& s, bool big_endian) {
  auto head = s.read(0, 8);
  if (!head) return std::unexpected(head.error());
  if (head->size() < 8) return std::unexpected(kTruncated);
  // The offset of the first directory sits at byte 4 and is read in the byte order chosen by the
  // signature.
  const std::uint32_t ifd = *ByteReader(*head, big_endian).u32(4);
  auto count_bytes = s.read(ifd, 2);
  if (!count_bytes) return std::unexpected(count_bytes.error());
  if (count_bytes->size() < 2) return std::unexpected(kTruncated);
  const std::uint16_t n = *ByteReader(*count_bytes, big_endian).u16(0);
  // Each entry is 12 bytes; a short read stops the loop at the first incomplete entry.
  auto entries = s.read(std::uint64_t{ifd} + 2, std::size_t{n} * 12);
  if (!entries) return std::unexpected(entries.error());
  const ByteReader r(*entries, big_endian);
  std::optional<std::uint32_t> w, h;
  for (std::size_t i = 0; i < n && r.contains(i * 12, 12); ++i) {
    const std::uint16_t tag = *r.u16(i * 12), type = *r.u16(i * 12 + 2);
    // Tag 256 sets the width and 257 the height. Type 3 is read as a 16-bit value and type 4 as a
    // 32-bit value, both from the entry's value field at offset 8. A later entry with the same tag
    // replaces an earlier one.
    if ((tag != 256 && tag != 257) || (type != 3 && type != 4)) continue;
    const std::uint32_t v = type == 3 ? *r.u16(i * 12 + 8) : *r.u32(i * 12 + 8);
    (tag == 256 ? w : h) = v;
  }
  if (!w || !h) return std::unexpected("TIFF without a size in its first directory");
  return ImageSize{*w, *h};
}

SizeResult webp_size(std::span<const std::uint8_t> b) {
  // Thirty bytes cover the highest offset read below, which is 29.
  if (b.size() < 30) return std::unexpected(kTruncated);
  const ByteReader r(b, false);
  const auto tag = [&](std::size_t at, const char* t) { return std::memcmp(b.data() + at, t, 4) == 0; };
  if (tag(12, "VP8X")) {
    // A 24-bit little-endian value plus one. For example, bytes 7F 07 00 give 0x77F + 1 = 1920.
    const std::uint32_t w = (std::uint32_t{b[24]} | std::uint32_t{b[25]} << 8 | std::uint32_t{b[26]} << 16) + 1;
    const std::uint32_t h = (std::uint32_t{b[27]} | std::uint32_t{b[28]} << 8 | std::uint32_t{b[29]} << 16) + 1;
    return ImageSize{w, h};
  }
  if (tag(12, "VP8L")) {
    if (b[20] != 0x2F) return std::unexpected("invalid VP8L signature");
    // Two 14-bit fields sit after the signature byte, each stored minus one, so they range from 1
    // to 16384.
    const std::uint32_t bits = *r.u32(21);
    return ImageSize{(bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1};
  }
  if (tag(12, "VP8 ")) {
    if (b[23] != 0x9D || b[24] != 0x01 || b[25] != 0x2A) return std::unexpected("invalid VP8 start code");
    // Only the low 14 bits of each 16-bit field are the size.
    return ImageSize{*r.u16(26) & 0x3FFFu, *r.u16(28) & 0x3FFFu};
  }
  return std::unexpected("unknown WebP chunk");
}

SizeResult bmp_size(std::span<const std::uint8_t> b) {
  if (b.size() < 26) return std::unexpected(kTruncated);
  const ByteReader r(b, false);
  const std::uint32_t dib = *r.u32(14);
  // A 12-byte header stores 16-bit sizes at offsets 18 and 20.
  if (dib == 12) return ImageSize{*r.u16(18), *r.u16(20)};
  if (dib < 16) return std::unexpected("unknown BMP header");
  const auto w = static_cast<std::int32_t>(*r.u32(18));
  const auto h = static_cast<std::int32_t>(*r.u32(22));
  // INT32_MIN is rejected because it has no positive counterpart to take as the height.
  if (w < 0 || h == INT32_MIN) return std::unexpected("invalid BMP size");
  // A negative height is taken by its magnitude, so a bitmap stored top-down reports the same size
  // as one stored bottom-up.
  return ImageSize{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h < 0 ? -h : h)};
}

SizeResult bmff_size(const Source& s) {
  // Find the top-level `meta` box, then read it whole (it is small: item
  // descriptions, not pixels) and look up the primary item's `ispe`.
  constexpr std::uint64_t kMaxMeta = 16 << 20;
  std::uint64_t pos = 0;
  while (pos + 8 <= s.size()) {
    auto head = s.read(pos, 16);
    if (!head) return std::unexpected(head.error());
    if (head->size() < 8) break;
    const ByteReader r(*head, true);
    std::uint64_t size = *r.u32(0);
    // A size of 1 means a 64-bit size follows the box type, at offset 8.
    if (size == 1) {
      if (head->size() < 16) break;
      size = (std::uint64_t{*r.u32(8)} << 32) | *r.u32(12);
    } else if (size == 0) {
      // A size of 0 means the box runs to the end of the file.
      size = s.size() - pos;
    }
    // A size below 8 could not advance past its own header, so the walk stops.
    if (size < 8) break;
    if (std::memcmp(head->data() + 4, "meta", 4) == 0) {
      // The 16 MiB cap bounds the single read of the whole box.
      if (size > kMaxMeta) return std::unexpected("HEIF meta box too large");
      auto meta = s.read(pos, static_cast<std::size_t>(size));
      if (!meta) return std::unexpected(meta.error());
      const auto primary = read_bmff_primary(*meta);
      if (!primary || !primary->ispe) break;
      HeaderFacts facts(*primary->ispe);
      facts.heif_grid = primary->grid;
      facts.grid_output = primary->grid_output;
      return facts;
    }
    // Stops when a box claims more than the file holds, which also keeps `pos` within `s.size()`.
    if (size > s.size() - pos) break;
    pos += size;
  }
  return std::unexpected("HEIF without an image size");
}

SizeResult header_size(const Source& s) {
  // A file shorter than 4 KiB gives a shorter `b`, and each check below tests its length before
  // reading.
  auto head = s.read(0, 4096);
  if (!head) return std::unexpected(head.error());
  const std::span<const std::uint8_t> b = *head;
  const auto starts = [&](std::initializer_list<std::uint8_t> sig, std::size_t at = 0) {
    if (b.size() < at + sig.size()) return false;
    return std::equal(sig.begin(), sig.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
  };
  if (starts({0xFF, 0xD8})) return jpeg_size(s);
  if (starts({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) {
    if (b.size() < 24 || !starts({'I', 'H', 'D', 'R'}, 12)) return std::unexpected("PNG without IHDR");
    const ByteReader r(b, true);
    // IHDR is at byte 12 in every valid PNG; the big-endian width is at 16 and the height at 20.
    return ImageSize{*r.u32(16), *r.u32(20)};
  }
  if (starts({'G', 'I', 'F', '8', '7', 'a'}) || starts({'G', 'I', 'F', '8', '9', 'a'})) {
    if (b.size() < 10) return std::unexpected(kTruncated);
    const ByteReader r(b, false);
    // Logical screen width and height, little-endian, follow the six signature bytes.
    return ImageSize{*r.u16(6), *r.u16(8)};
  }
  if (starts({'B', 'M'})) return bmp_size(b);
  // TIFF, and the RAW formats that keep its layout under their own magic number
  // (Olympus ORF: IIRO, IIRS, MMOR; Panasonic RW2: IIU).
  if (starts({'I', 'I', 42, 0}) || starts({'I', 'I', 'R', 'O'}) || starts({'I', 'I', 'R', 'S'}) ||
      starts({'I', 'I', 'U', 0})) {
    return tiff_size(s, false);
  }
  if (starts({'M', 'M', 0, 42}) || starts({'M', 'M', 'O', 'R'})) return tiff_size(s, true);
  if (starts({'R', 'I', 'F', 'F'}) && starts({'W', 'E', 'B', 'P'}, 8)) return webp_size(b);
  // Tested last, after every fixed signature has failed to match.
  if (is_heif_family(b)) return bmff_size(s);
  return std::unexpected("unknown image format");
}

// Drops the JPEG and HEIF facts, keeping only the size.
std::expected<ImageSize, std::string> size_of(const SizeResult& r) {
  if (!r) return std::unexpected(r.error());
  return r->size;
}

}  // namespace

std::expected<HeaderFacts, std::string> read_header_facts(const std::filesystem::path& path) {
  auto fd = open_photo_file(path.c_str());
  if (!fd) return std::unexpected(system_error_text(fd.error()));
  struct stat st {};
  if (::fstat(fd->get(), &st) != 0) return std::unexpected(system_error_text(errno));
  // The source takes ownership of the descriptor, which is closed when `s` is destroyed on return.
  const FileSource s(std::move(*fd), static_cast<std::uint64_t>(st.st_size));
  return header_size(s);
}

std::expected<ImageSize, std::string> read_header_size(const std::filesystem::path& path) {
  return size_of(read_header_facts(path));
}

std::expected<ImageSize, std::string> read_header_size(std::span<const std::uint8_t> bytes) {
  return size_of(header_size(MemorySource(bytes)));
}

}  // namespace tavrek
