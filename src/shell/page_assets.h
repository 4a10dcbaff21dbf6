// The page's own files, served from the table that the build embeds.
//
// Each entry holds a file of the page's build output, Brotli-compressed at build
// time, under the path the page requests it by ("/index.html",
// "/assets/index-xxxx.js"). Every request decompresses its own copy: nothing is
// cached, so requests need no lock and the program keeps one copy in memory.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace tavrek {

struct EmbeddedAsset {
  std::string_view key;                   // "/" followed by the path under the build output folder
  std::span<const unsigned char> brotli;  // the file's bytes, Brotli-compressed
  std::size_t size;                       // the file's length before compression
};

// The table the build generated from the page's output folder.
std::span<const EmbeddedAsset> embedded_page_assets();

struct PageFile {
  std::vector<unsigned char> bytes;
  std::string_view content_type;
};

// Decompresses one Brotli stream that must give exactly `size` bytes; none when
// the stream is damaged or its length differs.
std::optional<std::vector<unsigned char>> brotli_decompress(std::span<const unsigned char> compressed,
                                                            std::size_t size);

// Answers one request of the page's origin. `request_path` is the URL path as
// the web view gives it, still percent-encoded. The empty path and "/" stand for
// the page; a path without an entry falls back to path + ".html", then
// path + "/index.html", then the page itself, so any path of the origin is
// answered with the page while "/index.html" is there. An entry that fails to
// decompress counts as missing. None only when nothing, not even the page, can
// be served.
std::optional<PageFile> serve_page_file(std::span<const EmbeddedAsset> table, std::string_view request_path);

}  // namespace tavrek
