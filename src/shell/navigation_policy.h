// The web view may only ever show the page's own origin.
#pragma once

#include <optional>
#include <string_view>

namespace tavrek {

inline constexpr std::string_view kPageOrigin = "app://localhost";
inline constexpr std::string_view kPageUrl = "app://localhost/";

// True for a URL of the page's origin "app://localhost" (any path, query or
// fragment); false for every other scheme, host, port or user part.
bool is_page_origin_url(std::string_view url);

// The path part of a URL of `origin` ("scheme://host"), up to "?" or "#" and
// still percent-encoded; none when the URL is not of that origin.
std::optional<std::string_view> url_path_of(std::string_view url, std::string_view origin);

}  // namespace tavrek
