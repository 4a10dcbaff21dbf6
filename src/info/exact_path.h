// The file a path text names. A name that is not valid UTF-8 reaches the page
// repaired (each ill-formed sequence as U+FFFD), so the text the page sends back
// is not the name's bytes; and it reads exactly like a name that holds U+FFFD
// itself. A text names a file when exactly one name in each folder reads as
// its component: that name's bytes are the path to open or move.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tavrek {

inline constexpr const char* kAmbiguousNameError = "ambiguous file name";

// Resolves path texts, reading each folder at most once: a request that names
// thousands of photos of one folder reads it once, not once per photo. It
// knows the folders as they were when first read, so it lives for one piece of
// work that resolves before it moves anything (one command), never longer.
class PathTextResolver {
 public:
  // The path whose every component is the one name in its folder that reads
  // as the text's component. A component that no name reads as stays as it is
  // (the file is missing, and opening it says so); one that two or more names
  // read as fails with `kAmbiguousNameError`. Costs nothing for a text without
  // U+FFFD.
  std::expected<std::string, std::string> path(const std::string& text);

  // The one name in `folder` that reads as `text`, under the same rules.
  std::expected<std::string, std::string> name(const std::string& folder, const std::string& text);

 private:
  struct Reading {
    std::string name;  // the bytes of the first name that reads as the text
    int count = 0;     // how many names read as it
  };
  // A folder's names that read with U+FFFD, by the text they read as (no other
  // name can read as a text that holds it); none when the folder is unreadable.
  using Readings = std::optional<std::unordered_map<std::string, Reading>>;
  const Readings& readings(const std::string& folder);

  std::unordered_map<std::string, Readings> folders_;
};

// One text with a resolver of its own.
std::expected<std::string, std::string> resolve_path_text(const std::string& text);
std::expected<std::string, std::string> resolve_name_text(const std::string& folder, const std::string& text);

// Each text in turn through one resolver; the first that fails gives
// "<text>: " and the error, as a failed move does.
std::expected<std::vector<std::string>, std::string> resolve_path_texts(const std::vector<std::string>& texts);

}  // namespace tavrek
