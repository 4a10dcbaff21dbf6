// Content types by file extension (letter case ignored), for the page's own
// files and for the local files of the asset protocol.
#pragma once

#include <string_view>

namespace tavrek {

// The page's files: HTML, scripts, style sheets, fonts and the few other kinds a
// page build writes; anything else is sent as plain bytes.
std::string_view page_content_type_for(std::string_view key);

// Photos and previews; WebKit sniffs images anyway, so an unknown kind is sent
// as plain bytes.
std::string_view image_content_type_for(std::string_view path);

}  // namespace tavrek
