/*
 * A pull-style JSON reader with a single cursor, `pos_`, over `text_`. A caller peeks at the next
 * value's kind and calls the matching `read_` function, or walks containers with
 * `begin_object`/`next_key` and `begin_array`/`next_element`, reading or skipping each value.
 * `finish` then checks that only whitespace remains. Every error carries the cursor position. One
 * flag, `container_start_`, tells a container's first element from later ones. It is only needed
 * between a `begin_` call and the first `next_` call for that container, so nesting works with
 * this single flag.
 */
#include "json/json_reader.h"

#include <charconv>
#include <cmath>

namespace tavrek::json {
namespace {

// Bounds recursion in `skip_value_at`; 257 nested levels fail with "nesting too deep".
constexpr int kMaxDepth = 256;

bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// For example, U+00E9 encodes as C3 A9, and U+1F600 as four bytes starting F0 9F.
void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

Error Reader::fail(std::string_view what) const {
  // The position is the byte offset where the problem was found, not where the value began.
  return std::string(what) + " at position " + std::to_string(pos_);
}

void Reader::skip_ws() {
  while (pos_ < text_.size() && is_ws(text_[pos_])) ++pos_;
}

// Judged from the first character alone, so "nul" still peeks as Null and `read_null` then rejects
// it.
Kind Reader::peek() {
  skip_ws();
  if (pos_ >= text_.size()) return Kind::End;
  switch (text_[pos_]) {
    case 'n': return Kind::Null;
    case 't': case 'f': return Kind::Bool;
    case '"': return Kind::String;
    case '[': return Kind::Array;
    case '{': return Kind::Object;
    case '-': case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9': return Kind::Number;
    default: return Kind::Invalid;
  }
}

Result<void> Reader::read_null() {
  skip_ws();
  // `substr` clamps at the end of the text, so a shorter remainder compares unequal instead of
  // reading past the end.
  if (text_.substr(pos_, 4) != "null") return std::unexpected(fail("expected null"));
  pos_ += 4;
  return {};
}

Result<bool> Reader::read_bool() {
  skip_ws();
  if (text_.substr(pos_, 4) == "true") { pos_ += 4; return true; }
  if (text_.substr(pos_, 5) == "false") { pos_ += 5; return false; }
  return std::unexpected(fail("expected a boolean"));
}

Result<std::string> Reader::read_string() {
  skip_ws();
  if (pos_ >= text_.size() || text_[pos_] != '"') return std::unexpected(fail("expected a string"));
  ++pos_;
  std::string out;
  // `run` marks the start of an unescaped stretch, which is appended in one piece when an escape
  // or the closing quote is reached.
  std::size_t run = pos_;
  while (true) {
    if (pos_ >= text_.size()) return std::unexpected(fail("unterminated string"));
    const char c = text_[pos_];
    if (c == '"') {
      out.append(text_.data() + run, pos_ - run);
      ++pos_;
      return out;
    }
    // Raw characters below 0x20 are rejected; bytes from 0x80 upward are copied as they are.
    if (static_cast<unsigned char>(c) < 0x20) return std::unexpected(fail("control character in string"));
    if (c != '\\') { ++pos_; continue; }
    out.append(text_.data() + run, pos_ - run);
    if (pos_ + 1 >= text_.size()) return std::unexpected(fail("unterminated escape"));
    const char e = text_[pos_ + 1];
    pos_ += 2;
    switch (e) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case '/': out += '/'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u': {
        auto read4 = [&]() -> int {
          // `pos_` advances only when all four hex digits are valid.
          if (pos_ + 4 > text_.size()) return -1;
          int v = 0;
          for (int i = 0; i < 4; ++i) {
            int h = hex_value(text_[pos_ + i]);
            if (h < 0) return -1;
            v = v * 16 + h;
          }
          pos_ += 4;
          return v;
        };
        int u = read4();
        if (u < 0) return std::unexpected(fail("bad \\u escape"));
        std::uint32_t cp = static_cast<std::uint32_t>(u);
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          // A high surrogate must pair with a low one; a lone half becomes U+FFFD.
          if (text_.substr(pos_, 2) == "\\u") {
            std::size_t save = pos_;
            pos_ += 2;
            int lo = read4();
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
              cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<std::uint32_t>(lo) - 0xDC00);
            } else {
              // Rewinding lets the next loop iteration read the second escape on its own, as a
              // character or as an error.
              pos_ = save;
              cp = 0xFFFD;
            }
          } else {
            cp = 0xFFFD;
          }
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
          cp = 0xFFFD;
        }
        append_utf8(out, cp);
        break;
      }
      default: return std::unexpected(fail("bad escape"));
    }
    run = pos_;
  }
}

Result<std::string_view> Reader::number_text(bool& integral) {
  skip_ws();
  const std::size_t start = pos_;
  integral = true;
  auto digit = [&](std::size_t i) { return i < text_.size() && text_[i] >= '0' && text_[i] <= '9'; };
  if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
  if (!digit(pos_)) return std::unexpected(fail("expected a number"));
  // A leading zero stands alone, so "01" reads as "0" and leaves "1" for the caller's next step,
  // which then fails.
  if (text_[pos_] == '0') {
    ++pos_;
  } else {
    while (digit(pos_)) ++pos_;
  }
  if (pos_ < text_.size() && text_[pos_] == '.') {
    integral = false;
    ++pos_;
    if (!digit(pos_)) return std::unexpected(fail("bad number"));
    while (digit(pos_)) ++pos_;
  }
  if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
    integral = false;
    ++pos_;
    if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
    if (!digit(pos_)) return std::unexpected(fail("bad number"));
    while (digit(pos_)) ++pos_;
  }
  // The view points into `text_`, so it is valid only while that text lives.
  return text_.substr(start, pos_ - start);
}

Result<std::uint64_t> Reader::read_u64() {
  bool integral;
  auto t = number_text(integral);
  if (!t) return std::unexpected(t.error());
  if (!integral) return std::unexpected(fail("expected an integer"));
  if (t->front() == '-') {
    // "-0" is accepted as zero; any other negative value is an error.
    if (*t == "-0") return 0;
    return std::unexpected(fail("expected a non-negative integer"));
  }
  std::uint64_t v = 0;
  // Only digits remain here, so the one failure left is overflow, for example
  // 18446744073709551616.
  auto r = std::from_chars(t->data(), t->data() + t->size(), v);
  if (r.ec != std::errc{}) return std::unexpected(fail("integer out of range"));
  return v;
}

Result<std::uint32_t> Reader::read_u32() {
  auto v = read_u64();
  if (!v) return std::unexpected(v.error());
  if (*v > UINT32_MAX) return std::unexpected(fail("integer out of range"));
  return static_cast<std::uint32_t>(*v);
}

Result<std::int64_t> Reader::read_i64() {
  bool integral;
  auto t = number_text(integral);
  if (!t) return std::unexpected(t.error());
  if (!integral) return std::unexpected(fail("expected an integer"));
  std::int64_t v = 0;
  auto r = std::from_chars(t->data(), t->data() + t->size(), v);
  if (r.ec != std::errc{}) return std::unexpected(fail("integer out of range"));
  return v;
}

Result<double> Reader::read_f64() {
  bool integral;
  auto t = number_text(integral);
  if (!t) return std::unexpected(t.error());
  double v = 0;
  auto r = std::from_chars(t->data(), t->data() + t->size(), v);
  // A number beyond the double range still is a JSON number: it reads as infinity.
  if (r.ec == std::errc::result_out_of_range) {
    return t->front() == '-' ? -HUGE_VAL : HUGE_VAL;
  }
  if (r.ec != std::errc{}) return std::unexpected(fail("bad number"));
  return v;
}

Result<void> Reader::begin_object() {
  skip_ws();
  if (pos_ >= text_.size() || text_[pos_] != '{') return std::unexpected(fail("expected an object"));
  ++pos_;
  // Tells `next_key` that no comma is expected before the first member.
  container_start_ = true;
  return {};
}

Result<std::optional<std::string>> Reader::next_key() {
  skip_ws();
  if (pos_ >= text_.size()) return std::unexpected(fail("unterminated object"));
  if (text_[pos_] == '}') {
    ++pos_;
    container_start_ = false;
    return std::optional<std::string>{};
  }
  if (!container_start_) {
    // A trailing comma, as in {"a":1,}, fails in `read_string` because a string is expected after
    // the comma.
    if (text_[pos_] != ',') return std::unexpected(fail("expected , or }"));
    ++pos_;
    skip_ws();
  }
  container_start_ = false;
  auto k = read_string();
  if (!k) return std::unexpected(k.error());
  skip_ws();
  if (pos_ >= text_.size() || text_[pos_] != ':') return std::unexpected(fail("expected :"));
  ++pos_;
  // The cursor stops after the colon; the caller must read or skip the value before calling
  // `next_key` again.
  return std::optional<std::string>{std::move(*k)};
}

Result<void> Reader::begin_array() {
  skip_ws();
  if (pos_ >= text_.size() || text_[pos_] != '[') return std::unexpected(fail("expected an array"));
  ++pos_;
  container_start_ = true;
  return {};
}

Result<bool> Reader::next_element() {
  skip_ws();
  if (pos_ >= text_.size()) return std::unexpected(fail("unterminated array"));
  if (text_[pos_] == ']') {
    ++pos_;
    container_start_ = false;
    return false;
  }
  if (!container_start_) {
    if (text_[pos_] != ',') return std::unexpected(fail("expected , or ]"));
    // No whitespace is skipped after the comma because the next value's read skips it; "[1,]"
    // fails there with "expected a value".
    ++pos_;
  }
  container_start_ = false;
  return true;
}

// Depth starts at 0, so the nesting limit applies from the outermost value.
Result<void> Reader::skip_value() { return skip_value_at(0); }

Result<void> Reader::skip_value_at(int depth) {
  if (depth > kMaxDepth) return std::unexpected(fail("nesting too deep"));
  switch (peek()) {
    case Kind::Null: return read_null();
    case Kind::Bool: {
      auto b = read_bool();
      if (!b) return std::unexpected(b.error());
      return {};
    }
    case Kind::Number: {
      bool integral;
      auto t = number_text(integral);
      if (!t) return std::unexpected(t.error());
      return {};
    }
    case Kind::String: {
      auto s = read_string();
      if (!s) return std::unexpected(s.error());
      return {};
    }
    case Kind::Array: {
      // Nested containers go through the same `begin_` and `next_` calls, which keeps the shared
      // flag consistent.
      if (auto b = begin_array(); !b) return b;
      while (true) {
        auto more = next_element();
        if (!more) return std::unexpected(more.error());
        if (!*more) return {};
        if (auto s = skip_value_at(depth + 1); !s) return s;
      }
    }
    case Kind::Object: {
      if (auto b = begin_object(); !b) return b;
      while (true) {
        auto k = next_key();
        if (!k) return std::unexpected(k.error());
        if (!*k) return {};
        if (auto s = skip_value_at(depth + 1); !s) return s;
      }
    }
    case Kind::End: return std::unexpected(fail("unexpected end of input"));
    // Any other first character falls through to the common "expected a value" error.
    case Kind::Invalid: break;
  }
  return std::unexpected(fail("expected a value"));
}

Result<void> Reader::finish() {
  skip_ws();
  // Called after the top-level value; anything but whitespace left after it is an error.
  if (pos_ != text_.size()) return std::unexpected(fail("trailing characters"));
  return {};
}

}  // namespace tavrek::json
