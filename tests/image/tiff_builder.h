// Builds TIFF structures byte by byte: a header, directories with their entries,
// and blobs (texts, offset arrays, embedded JPEGs) placed where the test says.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavrek::testing {

struct TiffEntry {
  std::uint16_t tag;
  std::uint16_t type;
  std::uint32_t count;
  std::uint32_t value;  // the value field: an offset, a LONG, or a SHORT in its first two bytes
};

enum : std::uint16_t { kTiffAscii = 2, kTiffShort = 3, kTiffLong = 4 };

class TiffBuilder {
 public:
  explicit TiffBuilder(bool big_endian = false, std::uint16_t magic = 42) : big_(big_endian) {
    bytes_ = {static_cast<std::uint8_t>(big_ ? 'M' : 'I'), static_cast<std::uint8_t>(big_ ? 'M' : 'I')};
    put16(magic);
    put32(0);
  }

  std::uint32_t size() const { return static_cast<std::uint32_t>(bytes_.size()); }

  // Appends a directory and returns its offset; `next` is the next-directory offset.
  std::uint32_t add_ifd(const std::vector<TiffEntry>& entries, std::uint32_t next = 0) {
    const std::uint32_t at = size();
    put16(static_cast<std::uint16_t>(entries.size()));
    for (const TiffEntry& e : entries) {
      put16(e.tag);
      put16(e.type);
      put32(e.count);
      if (e.type == kTiffShort && e.count <= 2) {
        put16(static_cast<std::uint16_t>(e.value));
        put16(0);
      } else {
        put32(e.value);
      }
    }
    put32(next);
    return at;
  }

  std::uint32_t add_blob(const std::vector<std::uint8_t>& b) {
    const std::uint32_t at = size();
    bytes_.insert(bytes_.end(), b.begin(), b.end());
    return at;
  }
  std::uint32_t add_text(const std::string& s) {
    std::vector<std::uint8_t> b(s.begin(), s.end());
    b.push_back(0);
    return add_blob(b);
  }
  std::uint32_t add_offsets(const std::vector<std::uint32_t>& offsets) {
    const std::uint32_t at = size();
    for (auto o : offsets) put32(o);
    return at;
  }

  void set_first(std::uint32_t offset) { patch32(4, offset); }
  // Rewrites the next-directory offset of the directory at `ifd`.
  void set_next(std::uint32_t ifd, std::uint32_t next) {
    const std::uint32_t n = big_ ? (bytes_[ifd] << 8 | bytes_[ifd + 1]) : (bytes_[ifd + 1] << 8 | bytes_[ifd]);
    patch32(ifd + 2 + 12 * n, next);
  }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  void put16(std::uint16_t v) {
    if (big_) {
      bytes_.push_back(static_cast<std::uint8_t>(v >> 8)), bytes_.push_back(static_cast<std::uint8_t>(v));
    } else {
      bytes_.push_back(static_cast<std::uint8_t>(v)), bytes_.push_back(static_cast<std::uint8_t>(v >> 8));
    }
  }
  void put32(std::uint32_t v) {
    const std::uint32_t at = size();
    bytes_.resize(at + 4);
    patch32(at, v);
  }
  void patch32(std::uint32_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
      const int shift = big_ ? 24 - 8 * i : 8 * i;
      bytes_[at + i] = static_cast<std::uint8_t>(v >> shift);
    }
  }

  bool big_;
  std::vector<std::uint8_t> bytes_;
};

}  // namespace tavrek::testing
