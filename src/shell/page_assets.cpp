#include "shell/page_assets.h"

#include <brotli/decode.h>

#include <string>

#include "shell/content_types.h"
#include "shell/percent_decode.h"

namespace tavrek {

namespace {

const EmbeddedAsset* find(std::span<const EmbeddedAsset> table, std::string_view key) {
  for (const EmbeddedAsset& e : table)
    if (e.key == key) return &e;
  return nullptr;
}

}  // namespace

std::optional<std::vector<unsigned char>> brotli_decompress(std::span<const unsigned char> compressed,
                                                            std::size_t size) {
  // The build recorded the length, so one buffer of that size is enough; a
  // stream that decodes to more or fewer bytes is damaged. One spare byte keeps
  // the buffer non-null for an empty file.
  std::vector<unsigned char> out(size + 1);
  std::size_t decoded = out.size();
  BrotliDecoderResult r = BrotliDecoderDecompress(compressed.size(), compressed.data(), &decoded, out.data());
  if (r != BROTLI_DECODER_RESULT_SUCCESS || decoded != size) return std::nullopt;
  out.resize(size);
  return out;
}

std::optional<PageFile> serve_page_file(std::span<const EmbeddedAsset> table, std::string_view request_path) {
  // A path that does not decode cannot name an entry; like any unknown path it
  // is answered with the page.
  std::string path = percent_decode(request_path).value_or(std::string());
  if (!path.empty() && path.front() == '/') path.erase(0, 1);
  if (path.empty()) path = "index.html";

  const std::string candidates[] = {"/" + path, "/" + path + ".html", "/" + path + "/index.html", "/index.html"};
  for (const std::string& key : candidates) {
    const EmbeddedAsset* e = find(table, key);
    if (!e) continue;
    auto bytes = brotli_decompress(e->brotli, e->size);
    if (!bytes) continue;
    return PageFile{std::move(*bytes), page_content_type_for(e->key)};
  }
  return std::nullopt;
}

}  // namespace tavrek
