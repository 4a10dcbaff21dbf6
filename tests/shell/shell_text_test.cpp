// The small text rules of the shell: dropped URI lists, the page's origin,
// event scripts and the version.
#include <gtest/gtest.h>

#include "shell/app_config.h"
#include "shell/navigation_policy.h"
#include "shell/page_emitter.h"
#include "shell/uri_list.h"

namespace tavrek {
namespace {

TEST(UriList, LocalFilePathsOnly) {
  // Only file URIs with an empty or localhost host become decoded paths. Comment lines, blank
  // lines, other hosts, other schemes, a bad escape and an escaped NUL are skipped, and the last
  // line may end without CRLF.
  std::string list =
      "# dropped from a file manager\r\n"
      "file:///home/me/Pictures/Trip%202024\r\n"
      "file://localhost/home/me/%E6%97%A5%23%25.jpg\r\n"
      "file://otherhost/share/x.jpg\r\n"
      "https://example.com/a.jpg\r\n"
      "file:///bad%zz\r\n"
      "file:///nul%00\r\n"
      "\r\n"
      "file:///last";
  std::vector<std::string> expected = {"/home/me/Pictures/Trip 2024", "/home/me/日#%.jpg", "/last"};
  EXPECT_EQ(paths_from_uri_list(list), expected);
  EXPECT_TRUE(paths_from_uri_list("").empty());
}

TEST(NavigationPolicy, OnlyThePageOrigin) {
  struct Case {
    const char* url;
    bool allowed;
  };
  const Case cases[] = {
      {"app://localhost/", true},
      {"app://localhost", true},
      {"app://localhost/index.html?x=1#top", true},
      {"app://localhost#frag", true},
      {"app://localhost.example.com/", false},
      {"app://localhost:8080/", false},
      {"app://user@localhost/", false},
      {"app://other/", false},
      {"http://localhost/", false},
      {"asset://localhost/%2Fetc%2Fpasswd", false},
      {"file:///etc/passwd", false},
      {"about:blank", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_page_origin_url(c.url), c.allowed) << c.url;
  // url_path_of keeps the path escaped and drops the query and fragment. A host that only starts
  // with the prefix gives nullopt.
  EXPECT_EQ(url_path_of("asset://localhost/%2Fa%20b?x#y", "asset://localhost"), "/%2Fa%20b");
  EXPECT_EQ(url_path_of("asset://localhostx/a", "asset://localhost"), std::nullopt);
}

TEST(PageEmitter, ScriptCallsTheBridge) {
  EXPECT_EQ(emit_script("scan-progress", R"({"done":1,"total":2,"phase":1})"),
            R"(window.__tavrek.emit("scan-progress",{"done":1,"total":2,"phase":1});)");
  // The event name is written as a quoted string with its inner quote escaped, while the payload
  // is inserted as given.
  EXPECT_EQ(emit_script("a\"b</script>", "0"), R"(window.__tavrek.emit("a\"b</script>",0);)");
}

TEST(AppConfig, VersionAndWindow) {
  auto v = parse_semver("0.2.0");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->major, 0u);
  EXPECT_EQ(v->minor, 2u);
  EXPECT_EQ(v->patch, 0u);
  // Exactly three plain numbers are accepted. Two or four parts, a leading zero, non-digits, a
  // suffix, and empty or missing parts are all refused.
  for (const char* bad : {"0.2", "0.2.0.1", "01.2.0", "0.2.x", "0.2.0-rc1", "", "..", "0..1"})
    EXPECT_FALSE(parse_semver(bad)) << bad;
  auto c = build_app_config();
  ASSERT_TRUE(c);
  EXPECT_EQ(c->window.title, "Tavrek");
  EXPECT_EQ(c->window.width, 1100);
  EXPECT_EQ(c->window.height, 760);
  EXPECT_EQ(c->window.min_width, 880);
  EXPECT_EQ(c->window.min_height, 600);
  EXPECT_EQ(c->identifier, "com.quelvane.tavrek");
  EXPECT_FALSE(c->assets.empty());
}

}  // namespace
}  // namespace tavrek
