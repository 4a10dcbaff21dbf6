/*
 * Serializes values into the writer's buffer. Each value call first runs `separate`, which writes
 * a comma or none, and then appends its text. Strings go through `append_quoted`, which copies
 * each run of plain bytes in one append.
 */
#include "json/json_writer.h"

#include <charconv>
#include <cmath>

namespace tavrek::json {

void append_quoted(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.reserve(out.size() + s.size() + 2);
  out += '"';
  std::size_t run = 0;  // start of the pending run of bytes that need no escape
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    // Bytes from 0x20 up, other than the quote and the backslash, stay in the pending run; this
    // includes UTF-8 bytes.
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    // Flush the bytes before this one, then start the next run just past it.
    out.append(s.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xf];
    }
  }
  out.append(s.data() + run, s.size() - run);
  out += '"';
}

std::string string_literal(std::string_view s) {
  std::string out;
  append_quoted(out, s);
  return out;
}

void Writer::key(std::string_view name) {
  separate();
  append_quoted(out_, name);
  out_ += ':';
  after_key_ = true;
}

void Writer::null() { separate(); out_ += "null"; }
void Writer::boolean(bool v) { separate(); out_ += v ? "true" : "false"; }
void Writer::string(std::string_view s) { separate(); append_quoted(out_, s); }
void Writer::raw(std::string_view json) { separate(); out_ += json; }

void Writer::u64(std::uint64_t v) {
  separate();
  // 24 bytes hold the 20 digits of the largest uint64 and the sign plus 19 digits of the smallest
  // int64.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, r.ptr);
}

void Writer::i64(std::int64_t v) {
  separate();
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, r.ptr);
}

void Writer::f64(double v) {
  // `null()` runs `separate` itself, so it must return before the call below; a second `separate`
  // would add a stray comma.
  if (!std::isfinite(v)) { null(); return; }
  separate();
  char buf[32];
  // Shortest round-trip form; plain (not scientific) only when that is shorter.
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, r.ptr);
}

}  // namespace tavrek::json
