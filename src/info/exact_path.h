// Whether a path text names the one file it was made from. A name that is not
// valid UTF-8 reaches the page repaired (each ill-formed sequence as U+FFFD), and
// then reads exactly like a name that holds U+FFFD itself: such a text, sent back
// by the page, may name a different photo than the one shown, or none.
#pragma once

#include <expected>
#include <string>
#include <vector>

namespace tavrek {

inline constexpr const char* kAmbiguousNameError = "ambiguous file name";

// Fails with `kAmbiguousNameError` when a component of `text` that holds U+FFFD
// is also the repaired text of a name, in the same folder, that is not valid
// UTF-8. Costs nothing for a text without U+FFFD.
std::expected<void, std::string> check_exact_path(const std::string& text);

// The same for each text in turn; the first that fails gives "<text>: " and the
// error, as a failed move does.
std::expected<void, std::string> check_exact_paths(const std::vector<std::string>& texts);

}  // namespace tavrek
