// The file a path text names. A name that is not valid UTF-8 reaches the page
// repaired (each ill-formed sequence as U+FFFD), so the text the page sends back
// is not the name's bytes; and it reads exactly like a name that holds U+FFFD
// itself. A text names a file when exactly one name in each folder reads as
// its component: that name's bytes are the path to open or move.
#pragma once

#include <expected>
#include <string>
#include <vector>

namespace tavrek {

inline constexpr const char* kAmbiguousNameError = "ambiguous file name";

// The path whose every component is the one name in its folder that reads as
// the text's component. A component that no name reads as stays as it is (the
// file is missing, and opening it says so); one that two or more names read as
// fails with `kAmbiguousNameError`. Costs nothing for a text without U+FFFD.
std::expected<std::string, std::string> resolve_path_text(const std::string& text);

// The one name in `folder` that reads as `text`, under the same rules.
std::expected<std::string, std::string> resolve_name_text(const std::string& folder, const std::string& text);

// `resolve_path_text` for each text in turn; the first that fails gives
// "<text>: " and the error, as a failed move does.
std::expected<std::vector<std::string>, std::string> resolve_path_texts(const std::vector<std::string>& texts);

}  // namespace tavrek
