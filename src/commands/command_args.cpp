/*
 * Parses a command's argument object once and keeps, for each top-level key, where its raw value
 * lies in the object's own copy of the text. Typed values are read from that slice only when an
 * accessor asks for them. The errors for a missing key or a mismatch share one prefix, and a
 * mismatch describes the value it found in the same words whichever accessor met it.
 */
#include "commands/command_args.h"

#include "json/json_reader.h"

namespace tavrek {
namespace {

using json::Kind;
using json::Reader;

// What a value is, in the words of the mismatch texts: `integer `-1``, `map`...
std::string describe(std::string_view raw) {
  Reader r(raw);
  switch (r.peek()) {
    case Kind::Null: return "null";
    case Kind::Bool: return "boolean `" + std::string(raw) + "`";
    case Kind::Number:
      // Any '.', 'e' or 'E' makes it floating point: `5.0` is described as floating point, `5` as
      // integer.
      return (raw.find_first_of(".eE") == std::string_view::npos ? "integer `" : "floating point `") +
             std::string(raw) + "`";
    case Kind::String: return "string " + std::string(raw);
    case Kind::Array: return "sequence";
    case Kind::Object: return "map";
    default: return "value";
  }
}

std::string invalid_type(std::string_view raw, std::string_view expected) {
  return "invalid type: " + describe(raw) + ", expected " + std::string(expected);
}

// The JSON text of the value that starts at the reader's position.
std::expected<std::string_view, std::string> take_value(Reader& r, std::string_view text) {
  // Peeked first so that the position taken is where the value itself begins.
  r.peek();
  const std::size_t start = r.position();
  if (auto s = r.skip_value(); !s) return std::unexpected(s.error());
  return text.substr(start, r.position() - start);
}

}  // namespace

CommandArgs::CommandArgs(std::string_view command, std::string_view args_json)
    : command_(command), text_(args_json) {
  Reader r(text_);
  // Not an object, or a broken opening: values_ stays empty and every key reads as missing.
  if (r.peek() != Kind::Object || !r.begin_object()) return;
  std::unordered_map<std::string, std::pair<std::size_t, std::size_t>> values;
  while (true) {
    auto key = r.next_key();
    // A bad key ends the scan but keeps the keys read before it.
    if (!key || !*key) break;
    auto v = take_value(r, text_);
    // A value that cannot be skipped drops every key, even those read before it.
    if (!v) return;
    // A key given twice: the last value counts.
    values[**key] = {static_cast<std::size_t>(v->data() - text_.data()), v->size()};
  }
  values_ = std::move(values);
}

std::string CommandArgs::error(std::string_view key, std::string_view reason) const {
  return "invalid args `" + std::string(key) + "` for command `" + command_ + "`: " + std::string(reason);
}

std::expected<std::string_view, std::string> CommandArgs::raw(std::string_view key) const {
  auto it = values_.find(std::string(key));
  if (it == values_.end()) {
    return std::unexpected(error(key, "command " + command_ + " missing required key " + std::string(key)));
  }
  return std::string_view(text_).substr(it->second.first, it->second.second);
}

std::expected<std::uint32_t, std::string> CommandArgs::u32(std::string_view key) const {
  auto v = raw(key);
  if (!v) return std::unexpected(v.error());
  Reader r(*v);
  // Only an integer literal is read. An integer that read_u32 refuses, such as -1, is an invalid
  // value, while `2.0` is an invalid type.
  if (r.peek() == Kind::Number && v->find_first_of(".eE") == std::string_view::npos) {
    if (auto n = r.read_u32()) return *n;
    return std::unexpected(error(key, "invalid value: " + describe(*v) + ", expected u32"));
  }
  return std::unexpected(error(key, invalid_type(*v, "u32")));
}

std::expected<std::string, std::string> CommandArgs::string(std::string_view key) const {
  auto v = raw(key);
  if (!v) return std::unexpected(v.error());
  Reader r(*v);
  if (r.peek() == Kind::String) {
    if (auto s = r.read_string()) return std::move(*s);
  }
  return std::unexpected(error(key, invalid_type(*v, "a string")));
}

std::expected<std::vector<std::string>, std::string> CommandArgs::strings(std::string_view key) const {
  auto v = raw(key);
  if (!v) return std::unexpected(v.error());
  Reader r(*v);
  if (r.peek() != Kind::Array) return std::unexpected(error(key, invalid_type(*v, "a sequence")));
  std::vector<std::string> out;
  if (auto b = r.begin_array(); !b) return std::unexpected(error(key, b.error()));
  while (true) {
    auto more = r.next_element();
    if (!more) return std::unexpected(error(key, more.error()));
    if (!*more) break;
    // Each element is sliced out and read on its own, so a non-string such as 3 is named in the
    // error as integer `3`.
    auto element = take_value(r, *v);
    if (!element) return std::unexpected(error(key, element.error()));
    Reader er(*element);
    auto s = er.peek() == Kind::String ? er.read_string() : json::Result<std::string>(std::unexpect, "");
    if (!s) return std::unexpected(error(key, invalid_type(*element, "a string")));
    out.push_back(std::move(*s));
  }
  return out;
}

}  // namespace tavrek
