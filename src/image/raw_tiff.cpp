#include "image/raw_tiff.h"

#include <string_view>
#include <unordered_set>
#include <vector>

#include "image/byte_reader.h"
#include "info/date_time.h"
#include "info/path_text.h"

namespace tavrek {
namespace {

constexpr std::size_t kMaxDirectories = 32;
constexpr std::uint32_t kMaxSubIfds = 16;

enum Type : std::uint16_t { kAscii = 2, kShort = 3, kLong = 4 };
enum Tag : std::uint16_t {
  kImageWidth = 256,
  kImageLength = 257,
  kOrientation = 274,
  kSubIfds = 330,
  kExifIfd = 34665,
  kDateTimeOriginal = 36867,
  kPixelXDimension = 40962,
  kPixelYDimension = 40963,
};

std::optional<std::int64_t> read_date(std::span<const std::uint8_t> bytes, std::uint32_t offset) {
  if (std::uint64_t{offset} + 19 > bytes.size()) return std::nullopt;
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()) + offset, 19);
  if (!is_valid_utf8(text)) return std::nullopt;
  if (auto t = parse_date_time_utc(text, DateSeparator::colon)) return t;
  return parse_date_time_utc(text, DateSeparator::dash);
}

}  // namespace

RawTiffInfo parse_raw_tiff(std::span<const std::uint8_t> bytes) {
  RawTiffInfo info;
  const std::size_t len = bytes.size();
  if (len < 8 || bytes[0] != bytes[1] || (bytes[0] != 'I' && bytes[0] != 'M')) return info;
  const ByteReader r(bytes, bytes[0] == 'M');

  // A SubIFDs array stays one stack item that hands out its elements last first,
  // exactly as if they had been pushed one by one, so a hostile directory full of
  // such entries cannot make the stack grow by 16 items per entry.
  struct Pending {
    std::uint64_t array;  // position of element 0, or the offset itself when count is 0
    std::uint32_t count;  // elements not yet handed out; 0 for a single offset
  };
  std::vector<Pending> stack{{*r.u32(4), 0}};
  std::unordered_set<std::uint32_t> visited;
  std::uint64_t best_area = 0;

  while (!stack.empty()) {
    std::uint32_t f;
    Pending& top = stack.back();
    if (top.count == 0) {
      f = static_cast<std::uint32_t>(top.array);
      stack.pop_back();
    } else {
      const std::optional<std::uint32_t> element = r.u32(top.array + 4ull * --top.count);
      if (top.count == 0) stack.pop_back();
      if (!element) continue;  // outside the data: that element is skipped
      f = *element;
    }
    if (f == 0 || std::uint64_t{f} + 2 > len) continue;
    if (!visited.insert(f).second) continue;

    const std::uint16_t n = *r.u16(f);
    std::uint32_t width = 0, height = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::uint64_t e = std::uint64_t{f} + 2 + 12ull * i;
      if (!r.contains(e, 12)) break;
      const std::uint16_t tag = *r.u16(e);
      const std::uint16_t type = *r.u16(e + 2);
      const std::uint32_t count = *r.u32(e + 4);
      const std::uint64_t value = e + 8;
      switch (tag) {
        case kImageWidth:
        case kPixelXDimension:
        case kImageLength:
        case kPixelYDimension: {
          if (type != kShort && type != kLong) break;
          const std::uint32_t v = type == kShort ? *r.u16(value) : *r.u32(value);
          (tag == kImageWidth || tag == kPixelXDimension ? width : height) = v;
          break;
        }
        case kOrientation:
          if (type == kShort && !info.orientation) info.orientation = *r.u16(value);
          break;
        case kSubIfds:
          if (type != kLong || count == 0) break;
          if (count == 1) {
            stack.push_back({*r.u32(value), 0});
          } else {
            stack.push_back({*r.u32(value), std::min(count, kMaxSubIfds)});
          }
          break;
        case kExifIfd:
          stack.push_back({*r.u32(value), 0});
          break;
        case kDateTimeOriginal:
          if (type == kAscii && count >= 19) {
            if (auto t = read_date(bytes, *r.u32(value))) info.taken = t;
          }
          break;
        default:
          break;
      }
    }
    const std::uint64_t area = std::uint64_t{width} * height;
    if (area > best_area) {
      best_area = area;
      info.size = ImageSize{width, height};
    }
    if (auto next = r.u32(std::uint64_t{f} + 2 + 12ull * n)) stack.push_back({*next, 0});
    // Every later offset is either read already or would be the 33rd distinct one.
    if (visited.size() == kMaxDirectories) break;
  }
  return info;
}

}  // namespace tavrek
