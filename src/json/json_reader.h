// Pull reader over one JSON text, without building a document tree.
//
// Callers walk the text value by value: `peek` tells what comes next, the
// `read_*` calls consume one value, `begin_object`/`next_key` and
// `begin_array`/`next_element` step through containers, `skip_value` passes
// over anything. Every error is a value; after an error the reader is not
// usable any more. The record readers (`visit_*`) are built on this.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace tavrek::json {

using Error = std::string;
template <class T>
using Result = std::expected<T, Error>;

enum class Kind { Null, Bool, Number, String, Array, Object, End, Invalid };

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // Skips whitespace and tells the kind of the next value without consuming it.
  Kind peek();

  Result<void> read_null();
  Result<bool> read_bool();
  Result<std::string> read_string();
  // A number that must be an integer (no fraction, no exponent) within range.
  Result<std::uint64_t> read_u64();
  Result<std::uint32_t> read_u32();
  Result<std::int64_t> read_i64();
  // Any JSON number, integer or not, as the nearest double.
  Result<double> read_f64();

  Result<void> begin_object();
  // The next member's key (unescaped), or none at the object's end. Commas and
  // the colon are consumed; the caller then reads or skips the value.
  Result<std::optional<std::string>> next_key();

  Result<void> begin_array();
  // True when another element follows, false at the array's end.
  Result<bool> next_element();

  Result<void> skip_value();

  // Succeeds when only whitespace is left.
  Result<void> finish();

  std::size_t position() const { return pos_; }

 private:
  void skip_ws();
  Result<std::string_view> number_text(bool& integral);
  Result<void> skip_value_at(int depth);
  Error fail(std::string_view what) const;

  std::string_view text_;
  std::size_t pos_ = 0;
  // Set after `{` or `[` so the first member or element takes no comma.
  bool container_start_ = false;
};

// Reads `T` or null. `read` is called for a non-null value.
template <class T, class F>
Result<std::optional<T>> read_optional(Reader& r, F&& read) {
  if (r.peek() == Kind::Null) {
    if (auto n = r.read_null(); !n) return std::unexpected(n.error());
    return std::optional<T>{};
  }
  auto v = read(r);
  if (!v) return std::unexpected(v.error());
  return std::optional<T>{std::move(*v)};
}

}  // namespace tavrek::json
