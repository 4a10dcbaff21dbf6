// The file paths of a "text/uri-list" drop (RFC 2483): one URI a line, lines
// starting with "#" are comments. Only local "file:" URIs (no host or
// "localhost") name paths; anything else dropped on the window is ignored.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tavrek {

std::vector<std::string> paths_from_uri_list(std::string_view text);

}  // namespace tavrek
