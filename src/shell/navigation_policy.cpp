/*
 * Matches a URL against an origin by plain prefix comparison, and is_page_origin_url passes only
 * the page's own origin.
 */
#include "shell/navigation_policy.h"

namespace tavrek {

std::optional<std::string_view> url_path_of(std::string_view url, std::string_view origin) {
  if (url.substr(0, origin.size()) != origin) return std::nullopt;
  url.remove_prefix(origin.size());
  if (!url.empty() && url.front() != '/' && url.front() != '?' && url.front() != '#') return std::nullopt;
  return url.substr(0, url.find_first_of("?#"));
}

bool is_page_origin_url(std::string_view url) { return url_path_of(url, kPageOrigin).has_value(); }

}  // namespace tavrek
