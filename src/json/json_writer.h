// Compact JSON writer that appends to a caller-owned buffer.
//
// Output has no whitespace. Strings escape only `"`, `\` and U+0000..U+001F
// (short forms \b \t \n \f \r where they exist, else \u00xx in lower-case hex);
// everything else, `/` and non-ASCII included, is copied as its UTF-8 bytes.
// Doubles use the shortest text that reads back to the same value; a value that
// is not finite is written as null.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavrek::json {

class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}

  void begin_object() { separate(); out_ += '{'; first_ = true; }
  void end_object() { out_ += '}'; first_ = false; }
  void begin_array() { separate(); out_ += '['; first_ = true; }
  void end_array() { out_ += ']'; first_ = false; }

  // Writes `"name":`; the next value call writes the member's value.
  void key(std::string_view name);

  void null();
  void boolean(bool v);
  void string(std::string_view s);
  void u64(std::uint64_t v);
  void i64(std::int64_t v);
  void f64(double v);

  void optional_string(const std::optional<std::string>& s) { s ? string(*s) : null(); }
  void optional_u64(const std::optional<std::uint64_t>& v) { v ? u64(*v) : null(); }
  void optional_f64(const std::optional<double>& v) { v ? f64(*v) : null(); }

  // Appends already-serialized JSON as one value.
  void raw(std::string_view json);

  std::string& buffer() { return out_; }

 private:
  void separate() {
    if (after_key_) { after_key_ = false; return; }
    if (!first_) out_ += ',';
    first_ = false;
  }

  std::string& out_;
  bool first_ = true;
  bool after_key_ = false;
};

// Appends `s` as a JSON string literal, quotes included.
void append_quoted(std::string& out, std::string_view s);

// The whole JSON text of one string value, e.g. for a reply that is a bare string.
std::string string_literal(std::string_view s);

}  // namespace tavrek::json
