/*
 * Tests serve_page_file, which looks up a request path in a table of Brotli-compressed page files,
 * along with the helpers around it. The fixture compresses each added file with the brotli
 * command-line tool and records its key and uncompressed size. table() then builds EmbeddedAsset
 * rows from these. The tests cover path decoding and the fallbacks to the page, damaged or wrongly
 * sized entries, a table without an index page, a large round trip, and the build's embedded table
 * against the files on disk. Content types by extension are checked last.
 */
#include "shell/page_assets.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "shell/content_types.h"
#include "shell/test_paths.h"

namespace tavrek {
namespace {

namespace fs = std::filesystem;

std::vector<unsigned char> read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Compresses with the same tool the build uses.
std::vector<unsigned char> brotli(const std::string& text) {
  // The work files go in a folder named by process id, so separate test processes do not share it.
  // -q 11 is the highest quality, and -f overwrites any old output.
  fs::path dir = fs::temp_directory_path() / ("tavrek-br-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "in", std::ios::binary) << text;
  std::string cmd = "brotli -q 11 -f -o '" + (dir / "out").string() + "' '" + (dir / "in").string() + "'";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  auto out = read_file(dir / "out");
  fs::remove_all(dir);
  return out;
}

std::string text(const std::vector<unsigned char>& v) { return {v.begin(), v.end()}; }

class PageAssetsTest : public ::testing::Test {
 protected:
  void add(std::string key, std::string content) {
    blobs_.push_back(brotli(content));
    keys_.push_back(std::move(key));
    sizes_.push_back(content.size());
  }
  std::vector<EmbeddedAsset> table() {
    std::vector<EmbeddedAsset> t;
    for (std::size_t i = 0; i < keys_.size(); ++i) t.push_back({keys_[i], blobs_[i], sizes_[i]});
    return t;
  }
  std::vector<std::vector<unsigned char>> blobs_;
  std::vector<std::string> keys_;
  std::vector<std::size_t> sizes_;
};

TEST_F(PageAssetsTest, ServingRulesAndFallbacks) {
  add("/index.html", "<page>");
  add("/about.html", "about");
  add("/docs/index.html", "docs");
  add("/assets/app-1a2b.js", "console.log(1)");
  add("/assets/site.css", "body{}");
  add("/assets/font.woff2", std::string("wOF2\0\1", 6));
  add("/empty.txt", "");
  auto t = table();

  struct Case {
    const char* path;
    const char* body;
    const char* type;
  };
  // An empty path and "/" both serve the index. A missing key falls back to key plus ".html" or
  // key plus "/index.html", and otherwise to the page itself. The path is percent-decoded once,
  // and a malformed escape also leads to the page.
  const Case cases[] = {
      {"", "<page>", "text/html"},
      {"/", "<page>", "text/html"},
      {"/index.html", "<page>", "text/html"},
      {"/index", "<page>", "text/html"},           // ".html" fallback
      {"/about", "about", "text/html"},            // ".html" fallback
      {"/docs", "docs", "text/html"},              // "/index.html" fallback
      {"/assets/app-1a2b.js", "console.log(1)", "text/javascript"},
      {"/assets/%61pp-1a2b.js", "console.log(1)", "text/javascript"},  // decoded once
      {"/assets/site.css", "body{}", "text/css"},
      {"/assets/app-XXXX.js", "<page>", "text/html"},  // misspelt name: the page
      {"/no/such/route", "<page>", "text/html"},
      {"/%zz", "<page>", "text/html"},                 // malformed escape: the page
      {"/empty.txt", "", "text/plain"},
  };
  for (const Case& c : cases) {
    auto f = serve_page_file(t, c.path);
    ASSERT_TRUE(f) << c.path;
    EXPECT_EQ(text(f->bytes), c.body) << c.path;
    EXPECT_EQ(f->content_type, c.type) << c.path;
  }
  // The font is checked separately because its bytes hold a NUL, which the const char* table
  // cannot express.
  auto font = serve_page_file(t, "/assets/font.woff2");
  ASSERT_TRUE(font);
  EXPECT_EQ(font->bytes.size(), 6u);
  EXPECT_EQ(font->content_type, "font/woff2");
}

TEST_F(PageAssetsTest, DamagedEntryCountsAsMissing) {
  add("/index.html", "<page>");
  add("/app.js", "let a = 1;");
  auto t = table();
  // Cutting the stream in half leaves Brotli data that cannot finish decoding, so /app.js counts
  // as absent and the page is served instead.
  std::vector<unsigned char> damaged = blobs_[1];
  damaged.resize(damaged.size() / 2);
  t[1].brotli = damaged;
  auto f = serve_page_file(t, "/app.js");
  ASSERT_TRUE(f);
  EXPECT_EQ(text(f->bytes), "<page>");

  // A recorded length that does not match the stream is damage too.
  t[1].brotli = blobs_[1];
  // A recorded size one byte more, or one byte less, than the stream really holds counts as damage
  // either way.
  t[1].size = sizes_[1] + 1;
  EXPECT_EQ(text(serve_page_file(t, "/app.js")->bytes), "<page>");
  t[1].size = sizes_[1] - 1;
  EXPECT_EQ(text(serve_page_file(t, "/app.js")->bytes), "<page>");
}

TEST_F(PageAssetsTest, NothingWithoutThePage) {
  add("/app.js", "let a = 1;");
  auto t = table();
  // With no /index.html there is nothing to fall back to, so "/" and unknown paths give no file,
  // while an existing key still works.
  EXPECT_FALSE(serve_page_file(t, "/"));
  EXPECT_FALSE(serve_page_file(t, "/missing"));
  EXPECT_TRUE(serve_page_file(t, "/app.js"));
}

TEST(PageAssets, BrotliRoundTripOfLargeText) {
  std::string big;
  for (int i = 0; i < 200000; ++i) big += "line " + std::to_string(i * 7919 % 100003) + "\n";
  // The text runs to some 200000 lines. Its packed form must be under half the size, and
  // brotli_decompress given the exact size must restore it byte for byte.
  auto packed = brotli(big);
  EXPECT_LT(packed.size(), big.size() / 2);
  auto back = brotli_decompress(packed, big.size());
  ASSERT_TRUE(back);
  EXPECT_EQ(text(*back), big);
}

// The table the build embedded holds every file of the page's output, each
// decompressing to the file's bytes.
TEST(PageAssets, EmbeddedTableMatchesThePageOutput) {
  fs::path dist = testing::source_dir() / "ui" / "dist";
  fs::path placeholder = testing::build_dir() / "page" / "placeholder";
  auto table = embedded_page_assets();
  ASSERT_FALSE(table.empty());
  // The build keeps the placeholder folder only while it embeds the placeholder.
  bool from_placeholder = fs::exists(placeholder);
  // The comparison uses the placeholder output when that folder exists, and ui/dist otherwise.
  fs::path dir = from_placeholder ? placeholder : dist;

  std::size_t files = 0;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) ++files;
  // Regular files are counted recursively, so every file on disk needs exactly one table row.
  EXPECT_EQ(table.size(), files);
  bool has_index = false;
  for (const EmbeddedAsset& e : table) {
    has_index |= e.key == "/index.html";
    auto bytes = brotli_decompress(e.brotli, e.size);
    ASSERT_TRUE(bytes) << e.key;
    // Keys start with "/", which is dropped to make a path relative to the output folder.
    EXPECT_EQ(*bytes, read_file(dir / std::string(e.key.substr(1)))) << e.key;
  }
  EXPECT_TRUE(has_index);
}

TEST(ContentTypes, ByExtension) {
  EXPECT_EQ(page_content_type_for("/index.html"), "text/html");
  // Extension matching ignores case, so ".JS" and ".JPG" match. An unknown or missing extension
  // gives application/octet-stream, and .cr2 gets no image type.
  EXPECT_EQ(page_content_type_for("/A.JS"), "text/javascript");
  EXPECT_EQ(page_content_type_for("/a.css"), "text/css");
  EXPECT_EQ(page_content_type_for("/f.woff2"), "font/woff2");
  EXPECT_EQ(page_content_type_for("/noext"), "application/octet-stream");
  EXPECT_EQ(image_content_type_for("/p/IMG.JPG"), "image/jpeg");
  EXPECT_EQ(image_content_type_for("/p/a.webp"), "image/webp");
  EXPECT_EQ(image_content_type_for("/p/a.cr2"), "application/octet-stream");
}

}  // namespace
}  // namespace tavrek
