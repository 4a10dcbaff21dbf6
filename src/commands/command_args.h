// The value arguments of one command, read from its JSON object by key, with the
// argument error texts the page gets: "invalid args `KEY` for command `NAME`: "
// and then either "command NAME missing required key KEY" or the reader's
// description of the mismatch.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tavrek {

class CommandArgs {
 public:
  // Keys not asked for are ignored; a text that is not a JSON object holds no keys.
  // Keeps its own copy of the text, so an asynchronous command can carry it.
  CommandArgs(std::string_view command, std::string_view args_json);

  std::expected<std::uint32_t, std::string> u32(std::string_view key) const;
  std::expected<std::string, std::string> string(std::string_view key) const;
  std::expected<std::vector<std::string>, std::string> strings(std::string_view key) const;

 private:
  std::expected<std::string_view, std::string> raw(std::string_view key) const;
  std::string error(std::string_view key, std::string_view reason) const;

  std::string command_;
  std::string text_;
  std::unordered_map<std::string, std::pair<std::size_t, std::size_t>> values_;  // key -> value's offset, length
};

}  // namespace tavrek
