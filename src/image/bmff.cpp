/*
 * Reads ISO BMFF containers (the HEIF and AVIF family) from a byte span: `is_heif_family`
 * recognises them by the brands in a leading `ftyp`, and `read_bmff_primary` reports the primary
 * item's stated size, whether a rotation or mirror applies to it, and, for a grid item, the grid's
 * output size. Every box access goes through `box_at` and `for_each_box`, which keep each child
 * inside its parent's extent. `read_bmff_primary` first collects the relevant children of `meta`.
 * It then resolves `ipma` associations against the `ipco` property list, looks up the item type in
 * `iinf`, and locates the grid descriptor through `iloc`.
 */
#include "image/bmff.h"

#include <array>
#include <cstring>
#include <string_view>
#include <vector>

#include "image/byte_reader.h"

namespace tavrek {
namespace {

// A box whose header and stated extent fit in its parent's range. `type` views four bytes of the
// input span, so it is valid only while that span lives.
struct Box {
  std::string_view type;
  std::uint64_t body;  // start of the content
  std::uint64_t end;   // one past the last byte
};

// The box at `pos`, when its header and its stated extent lie within [pos, limit).
std::optional<Box> box_at(const ByteReader& r, std::span<const std::uint8_t> b, std::uint64_t pos,
                          std::uint64_t limit) {
  const auto size32 = r.u32(pos);
  if (!size32 || pos + 8 > limit) return std::nullopt;
  Box box{std::string_view(reinterpret_cast<const char*>(b.data()) + pos + 4, 4), pos + 8, 0};
  std::uint64_t size = *size32;
  // Size 1 means a 64-bit size follows the type, which moves the body start to pos + 16.
  if (size == 1) {
    const auto hi = r.u32(pos + 8), lo = r.u32(pos + 12);
    if (!hi || !lo || pos + 16 > limit) return std::nullopt;
    size = (std::uint64_t{*hi} << 32) | *lo;
    box.body = pos + 16;
  } else if (size == 0) {
    // Size 0 means the box runs to the end of the enclosing range, e.g. pos 100 with limit 1000
    // gives end 1000.
    size = limit - pos;
  }
  // Rejecting sizes shorter than the header keeps `end` at or past `body`, so `for_each_box`
  // always advances by at least 8 bytes and terminates; a stated size of 4 would otherwise end
  // inside the header.
  if (size < box.body - pos || size > limit - pos) return std::nullopt;
  box.end = pos + size;
  return box;
}

template <typename F>
void for_each_box(const ByteReader& r, std::span<const std::uint8_t> b, std::uint64_t pos, std::uint64_t end, F f) {
  // The walk stops at the first box that fails `box_at`; bytes after it in the range are never
  // visited.
  while (pos < end) {
    const auto box = box_at(r, b, pos, end);
    if (!box) return;
    f(*box);
    pos = box->end;
  }
}

constexpr std::array<std::string_view, 12> kBrands = {"heic", "heix", "hevc", "hevx", "heim", "heis",
                                                       "hevm", "hevs", "mif1", "msf1", "avif", "avis"};

bool known_brand(std::string_view brand) {
  for (auto k : kBrands) {
    if (k == brand) return true;
  }
  return false;
}

// The type of item `id` from its `infe` (version 2 or 3) in `iinf`; empty when
// it is not listed.
std::string_view item_type(const ByteReader& r, std::span<const std::uint8_t> b, const Box& iinf, std::uint32_t id) {
  const auto vf = r.u32(iinf.body);
  if (!vf) return {};
  // Version 0 of `iinf` has a 16-bit entry count, later versions a 32-bit one; the `infe` boxes
  // follow it.
  const std::uint64_t first = iinf.body + 4 + ((*vf >> 24) == 0 ? 2 : 4);
  std::string_view found;
  for_each_box(r, b, first, iinf.end, [&](const Box& infe) {
    const auto ivf = r.u32(infe.body);
    // Once an item is found, later `infe` boxes are ignored, so the first listing of an id wins.
    if (infe.type != "infe" || !ivf || !found.empty()) return;
    const std::uint32_t version = *ivf >> 24;
    if (version != 2 && version != 3) return;
    const std::uint64_t at = infe.body + 4;
    // Version 2 has a 16-bit id then a 16-bit protection index before the type; version 3 has a
    // 32-bit id, so the type sits 6 bytes after `at`.
    const std::uint64_t type_at = at + (version == 2 ? 4 : 6);
    if (type_at + 4 > infe.end) return;
    const std::uint32_t item = version == 2 ? *r.u16(at) : *r.u32(at);
    if (item == id) found = std::string_view(reinterpret_cast<const char*>(b.data()) + type_at, 4);
  });
  return found;
}

// An unsigned number of `size` bytes (0, 4 or 8) at `at`, big-endian.
std::optional<std::uint64_t> uint_of(const ByteReader& r, std::uint64_t at, unsigned size) {
  // A zero-size field is absent and reads as 0.
  if (size == 0) return 0;
  if (size == 4) {
    const auto v = r.u32(at);
    return v ? std::optional<std::uint64_t>(*v) : std::nullopt;
  }
  if (size == 8) {
    const auto hi = r.u32(at), lo = r.u32(at + 4);
    if (!hi || !lo) return std::nullopt;
    return std::uint64_t{*hi} << 32 | *lo;
  }
  return std::nullopt;
}

// Where the first extent of item `id` lies in `b`, by its `iloc` entry: in the
// file (construction method 0) or in `idat` (method 1).
std::optional<std::uint64_t> item_data_at(const ByteReader& r, const Box& iloc, const std::optional<Box>& idat,
                                          std::uint32_t id) {
  const auto vf = r.u32(iloc.body);
  const auto sizes = r.u16(iloc.body + 4);
  if (!vf || !sizes) return std::nullopt;
  const std::uint32_t version = *vf >> 24;
  if (version > 2) return std::nullopt;
  // For example, 0x4440 gives 4-byte offsets, 4-byte lengths, 4-byte base offsets and no extent
  // index, so each extent takes 8 bytes.
  const unsigned offset_size = *sizes >> 12, length_size = (*sizes >> 8) & 15, base_size = (*sizes >> 4) & 15;
  const unsigned index_size = version >= 1 ? (*sizes & 15) : 0;
  std::uint64_t at = iloc.body + 6;
  const auto count = version < 2 ? std::optional<std::uint64_t>(r.u16(at)) : uint_of(r, at, 4);
  if (!count) return std::nullopt;
  at += version < 2 ? 2 : 4;
  for (std::uint64_t i = 0; i < *count && at < iloc.end; ++i) {
    const auto item = version < 2 ? std::optional<std::uint64_t>(r.u16(at)) : uint_of(r, at, 4);
    if (!item) return std::nullopt;
    at += version < 2 ? 2 : 4;
    std::uint16_t method = 0;
    if (version >= 1) {
      const auto m = r.u16(at);
      if (!m) return std::nullopt;
      method = *m & 15;
      at += 2;
    }
    at += 2;  // data reference index
    const auto base = uint_of(r, at, base_size);
    if (!base) return std::nullopt;
    at += base_size;
    const auto extents = r.u16(at);
    if (!extents) return std::nullopt;
    at += 2;
    const std::uint64_t first = at + index_size;
    // `at` steps over all of this item's extents before the id test, which lets non-matching items
    // be skipped.
    at += std::uint64_t{*extents} * (index_size + offset_size + length_size);
    if (*item != id) continue;
    if (*extents == 0) return std::nullopt;
    const auto offset = uint_of(r, first, offset_size);
    if (!offset) return std::nullopt;
    // Only the first extent's offset is used; with method 1 it counts from the start of `idat`'s
    // content.
    if (method == 0) return *base + *offset;
    if (method == 1 && idat) return idat->body + *base + *offset;
    return std::nullopt;
  }
  return std::nullopt;
}

// The output size an `ImageGrid` descriptor at `at` states.
std::optional<ImageSize> grid_size_at(const ByteReader& r, std::span<const std::uint8_t> b, std::uint64_t at) {
  // The version byte must be 0. Flag bit 0 selects 32-bit width and height, otherwise 16-bit, and
  // the row and column bytes at at + 2 and at + 3 are skipped.
  if (!r.contains(at, 4) || b[at] != 0) return std::nullopt;
  if (b[at + 1] & 1) {
    const auto w = r.u32(at + 4), h = r.u32(at + 8);
    if (!w || !h) return std::nullopt;
    return ImageSize{*w, *h};
  }
  const auto w = r.u16(at + 4), h = r.u16(at + 6);
  if (!w || !h) return std::nullopt;
  return ImageSize{*w, *h};
}

}  // namespace

bool is_heif_family(std::span<const std::uint8_t> b) {
  // Only the start of a file may be at hand: brands beyond it are not looked at.
  if (b.size() < 16 || std::memcmp(b.data() + 4, "ftyp", 4) != 0) return false;
  const ByteReader r(b, true);
  const std::uint64_t stated = *r.u32(0);
  if (stated < 16) return false;
  // The end is capped at the bytes at hand, so a file prefix shorter than the stated `ftyp` still
  // has the brands within it checked.
  const Box box_value{"ftyp", 8, std::min<std::uint64_t>(stated, b.size())};
  const Box* box = &box_value;
  // major brand, minor version, then compatible brands
  const auto brand = [&](std::uint64_t at) { return std::string_view(reinterpret_cast<const char*>(b.data()) + at, 4); };
  if (known_brand(brand(box->body))) return true;
  // Compatible brands start 8 bytes after the major brand, past the 4-byte minor version.
  for (std::uint64_t at = box->body + 8; at + 4 <= box->end; at += 4) {
    if (known_brand(brand(at))) return true;
  }
  return false;
}

std::optional<BmffPrimary> read_bmff_primary(std::span<const std::uint8_t> b) {
  const ByteReader r(b, true);
  std::optional<Box> meta;
  for_each_box(r, b, 0, b.size(), [&](const Box& box) {
    // Only the first top-level `meta` is used.
    if (box.type == "meta" && !meta) meta = box;
  });
  // `meta` is a full box: its children start after 4 bytes of version and flags.
  if (!meta || meta->body + 4 > meta->end) return std::nullopt;

  bool has_primary = false;
  std::uint32_t primary = 0;
  struct Property {
    std::string_view type;
    std::optional<ImageSize> size;
    bool transform = false;
  };
  std::vector<Property> properties;  // ipco order; associations count from 1
  std::vector<std::uint16_t> primary_props;
  std::optional<Box> ipma;
  std::optional<Box> iinf;
  std::optional<Box> iloc;
  std::optional<Box> idat;

  for_each_box(r, b, meta->body + 4, meta->end, [&](const Box& box) {
    if (box.type == "pitm") {
      const auto vf = r.u32(box.body);
      if (!vf) return;
      const bool narrow = (*vf >> 24) == 0;
      // Only the first `pitm` counts; version 0 stores a 16-bit item id, later versions a 32-bit
      // one.
      if (box.body + (narrow ? 6 : 8) > box.end || has_primary) return;
      primary = narrow ? *r.u16(box.body + 4) : *r.u32(box.body + 4);
      has_primary = true;
    } else if (box.type == "iinf" && !iinf) {
      iinf = box;
    } else if (box.type == "iloc" && !iloc) {
      iloc = box;
    } else if (box.type == "idat" && !idat) {
      idat = box;
    } else if (box.type == "iprp") {
      for_each_box(r, b, box.body, box.end, [&](const Box& child) {
        if (child.type == "ipco") {
          // Properties from every `ipco` are appended in order, so association index k refers to
          // `properties[k - 1]`.
          for_each_box(r, b, child.body, child.end, [&](const Box& p) {
            Property prop{p.type, std::nullopt, false};
            if (p.type == "ispe" && p.body + 12 <= p.end) {
              // After 4 bytes of version and flags, `ispe` holds 32-bit width then height.
              prop.size = ImageSize{*r.u32(p.body + 4), *r.u32(p.body + 8)};
            } else if (p.type == "irot" && p.body < p.end) {
              // Any nonzero rotation in the low two bits counts as a transform.
              prop.transform = (b[p.body] & 3) != 0;
            } else if (p.type == "imir") {
              prop.transform = true;
            }
            properties.push_back(prop);
          });
        } else if (child.type == "ipma" && !ipma) {
          ipma = child;
        }
      });
    }
  });

  bool associated = false;
  if (has_primary && ipma) {
    const auto vf = r.u32(ipma->body);
    const auto count = r.u32(ipma->body + 4);
    if (vf && count) {
      // Version 1 or later uses 32-bit item ids. Flag bit 0 selects 16-bit association entries
      // over 8-bit ones, and the top bit of each entry is masked off to leave the property index.
      const bool wide_id = (*vf >> 24) >= 1;
      const bool wide_index = (*vf & 1) != 0;
      std::uint64_t at = ipma->body + 8;
      for (std::uint32_t i = 0; i < *count && at < ipma->end; ++i) {
        const auto id = wide_id ? r.u32(at) : std::optional<std::uint32_t>(r.u16(at));
        at += wide_id ? 4 : 2;
        if (!id || at >= ipma->end) break;
        const std::uint8_t n = b[at++];
        for (std::uint8_t k = 0; k < n; ++k) {
          std::uint16_t index;
          if (wide_index) {
            const auto v = r.u16(at);
            // An association list cut short by the box end discards the whole result instead of
            // returning partial data.
            if (!v || at + 2 > ipma->end) return std::nullopt;
            index = *v & 0x7FFF;
            at += 2;
          } else {
            if (at >= ipma->end) return std::nullopt;
            index = b[at] & 0x7F;
            at += 1;
          }
          if (*id == primary) primary_props.push_back(index);
        }
        // An entry for the primary item marks it associated even with zero properties, which rules
        // out the fallback below.
        if (*id == primary) associated = true;
      }
    }
  }

  BmffPrimary out;
  if (has_primary && iinf) out.grid = item_type(r, b, *iinf, primary) == "grid";
  if (out.grid && iloc) {
    if (const auto at = item_data_at(r, *iloc, idat, primary)) out.grid_output = grid_size_at(r, b, *at);
  }
  if (associated) {
    for (std::uint16_t index : primary_props) {
      // Index 0 names no property; indices past the list are ignored.
      if (index == 0 || index > properties.size()) continue;
      const Property& p = properties[index - 1];
      // The first sized property among the primary's associations supplies `ispe`.
      if (p.size && !out.ispe) out.ispe = p.size;
      out.transformed = out.transformed || p.transform;
    }
  } else {
    // Without associations, any transforming property marks the image transformed, and the largest
    // `ispe` by area is taken, ties keeping the earlier one; e.g. 512×512 then 4032×3024 yields
    // 4032×3024.
    std::uint64_t best = 0;
    for (const Property& p : properties) {
      out.transformed = out.transformed || p.transform;
      if (!p.size) continue;
      const std::uint64_t area = std::uint64_t{p.size->width} * p.size->height;
      if (!out.ispe || area > best) {
        best = area;
        out.ispe = p.size;
      }
    }
  }
  return out;
}

}  // namespace tavrek
