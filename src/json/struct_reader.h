// Reading a record (a struct of named fields) in either of its JSON forms:
//
// - object: members in any order; a key (after unescaping) that names no field
//   is skipped with its value; a field given twice is an error, also when its
//   first value was null; at the end the first missing required field, in field
//   order, is an error;
// - array: one element per field, in field order, optional ones included
//   (trailing optional ones may be left out where the shape says so); too few
//   or too many elements is an error.
//
// Anything else is an error saying that "struct <Name>" was expected. The first
// error ends the read; no partial record comes back. `read_field(reader, index,
// record)` reads the value of field `index` into the record.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "json/json_reader.h"

namespace tavrek::json {

template <std::size_t N>
struct StructShape {
  std::string_view name;
  std::array<std::string_view, N> fields;
  std::array<bool, N> optional;
  // The array form may stop after this many elements; the optional fields
  // past them then read as absent.
  std::size_t min_elements = N;
};

template <class T, std::size_t N, class ReadField>
Result<T> visit_struct(Reader& r, const StructShape<N>& shape, ReadField&& read_field) {
  T out{};
  const Kind kind = r.peek();
  if (kind == Kind::Object) {
    if (auto b = r.begin_object(); !b) return std::unexpected(b.error());
    std::array<bool, N> seen{};
    while (true) {
      auto key = r.next_key();
      if (!key) return std::unexpected(key.error());
      if (!*key) break;
      std::size_t i = 0;
      while (i < N && shape.fields[i] != **key) ++i;
      if (i == N) {
        if (auto s = r.skip_value(); !s) return std::unexpected(s.error());
        continue;
      }
      if (seen[i]) return std::unexpected("duplicate field `" + std::string(shape.fields[i]) + "`");
      seen[i] = true;
      if (auto f = read_field(r, i, out); !f) return std::unexpected(f.error());
    }
    for (std::size_t i = 0; i < N; ++i) {
      if (!seen[i] && !shape.optional[i]) {
        return std::unexpected("missing field `" + std::string(shape.fields[i]) + "`");
      }
    }
    return out;
  }
  if (kind == Kind::Array) {
    if (auto b = r.begin_array(); !b) return std::unexpected(b.error());
    const auto expected = [&] {
      return "invalid length, expected struct " + std::string(shape.name) + " with " + std::to_string(N) +
             " elements";
    };
    for (std::size_t i = 0; i < N; ++i) {
      auto more = r.next_element();
      if (!more) return std::unexpected(more.error());
      if (!*more) {
        if (i < shape.min_elements) return std::unexpected(expected());
        return out;
      }
      if (auto f = read_field(r, i, out); !f) return std::unexpected(f.error());
    }
    auto more = r.next_element();
    if (!more) return std::unexpected(more.error());
    if (*more) return std::unexpected("trailing elements, " + expected());
    return out;
  }
  return std::unexpected("invalid type, expected struct " + std::string(shape.name));
}

// Moves a read value into its field, or passes the error on.
template <class T, class U>
Result<void> assign(Result<T> v, U& out) {
  if (!v) return std::unexpected(v.error());
  out = std::move(*v);
  return {};
}

inline Result<std::optional<std::string>> read_optional_string(Reader& r) {
  return read_optional<std::string>(r, [](Reader& x) { return x.read_string(); });
}

}  // namespace tavrek::json
