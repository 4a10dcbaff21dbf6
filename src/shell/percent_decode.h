// Percent-decoding of one URL component, done exactly once.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavrek {

// Replaces every "%XX" (two hex digits, either case) by its byte. Anything else
// is copied as it is; a "%" that is not followed by two hex digits makes the
// text malformed and gives none. "+" stays "+": this is a path, not a form.
std::optional<std::string> percent_decode(std::string_view text);

}  // namespace tavrek
