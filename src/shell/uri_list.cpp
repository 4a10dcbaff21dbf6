/*
 * Splits a dropped text/uri-list into lines and keeps, in order, the percent-decoded paths of
 * local file URIs; every other line is passed over without error.
 */
#include "shell/uri_list.h"

#include "shell/percent_decode.h"

namespace tavrek {

std::vector<std::string> paths_from_uri_list(std::string_view text) {
  std::vector<std::string> paths;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    constexpr std::string_view kScheme = "file://";
    if (line.size() < kScheme.size() || line.substr(0, kScheme.size()) != kScheme) continue;
    line.remove_prefix(kScheme.size());
    std::size_t slash = line.find('/');
    if (slash == std::string_view::npos) continue;
    std::string_view host = line.substr(0, slash);
    if (!host.empty() && host != "localhost") continue;
    auto path = percent_decode(line.substr(slash));
    // A decode that fails, or one that yields a zero byte, drops the line.
    if (!path || path->find('\0') != std::string::npos) continue;
    paths.push_back(std::move(*path));
  }
  return paths;
}

}  // namespace tavrek
