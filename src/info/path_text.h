// Paths as the text the page and the records carry. Linux paths are bytes; every
// ill-formed UTF-8 sequence becomes U+FFFD, so the text is always valid UTF-8 and
// a valid name is kept byte for byte.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tavrek {

// U+FFFD in UTF-8: what an ill-formed sequence reads as.
inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// `bytes` with each maximal ill-formed subsequence replaced by U+FFFD.
std::string repair_utf8(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);

// The whole path as text.
std::string path_text(const std::filesystem::path& path);
// The last component as text; empty when the path has none.
std::string name_text(const std::filesystem::path& path);

}  // namespace tavrek
