/*
 * Tests three helpers and AssetScope. The helpers turn request text into paths: percent_decode,
 * asset_path_from_url_path (a URL path to an absolute file path) and scan_folder_path (the "path"
 * string from JSON arguments). AssetScope opens a file only if it lies under a folder passed to
 * allow(). The fixture builds a fresh tree per process with the parts the checks need: an allowed
 * folder, a sibling whose name starts the same way, an outside folder, links leading out and in,
 * and a FIFO. Each case then checks either the bytes read from the returned descriptor or the
 * errno it reports.
 */
#include "shell/asset_scope.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "shell/percent_decode.h"

namespace tavrek {
namespace {

namespace fs = std::filesystem;

TEST(PercentDecode, Cases) {
  struct Case {
    const char* in;
    std::optional<std::string> out;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"a%20b", "a b"},
      {"%2Fhome%2Fuser", "/home/user"},
      {"100%25", "100%"},
      {"%23tag", "#tag"},
      {"%E6%97%A5%e6%9c%ac", "日本"},
      {"a+b", "a+b"},
      {"%252F", "%2F"},  // once, not twice
      {"%", std::nullopt},
      {"%2", std::nullopt},
      {"%g0", std::nullopt},
      {"ab%", std::nullopt},
      {"", ""},
  };
  // A malformed or truncated escape gives nullopt, '+' stays a plus, hex digits match in either
  // case, and each escape is decoded once.
  for (const Case& c : cases) EXPECT_EQ(percent_decode(c.in), c.out) << c.in;
  // %00 decodes to a real zero byte; asset_path_from_url_path refuses it later.
  EXPECT_EQ(percent_decode("a%00b"), std::string("a\0b", 3));
}

TEST(AssetPath, FromUrlPath) {
  // The leading URL slash is dropped and the rest decoded, so "%2Fhome" becomes the absolute
  // "/home".
  EXPECT_EQ(asset_path_from_url_path("/%2Fhome%2Fme%2Fa%20b%20%23%25%C3%A9.jpg"), "/home/me/a b #%é.jpg");
  struct Refused {
    const char* url_path;
  };
  const Refused refused[] = {
      {"/relative%2Fpath.jpg"},           // not absolute
      {"/%2Fhome%2F..%2Fetc%2Fpasswd"},   // climbs
      {"/%2Fhome%2F..%2F"},
      {"/%2F.."},
      {"/%2Fhome%2Fa%00.jpg"},            // NUL
      {"/%2Fhome%2Fa%2"},                 // malformed escape
      {"/%252Fetc%252Fpasswd"},           // decoded once: "%2Fetc%2Fpasswd" is not absolute
      {""},
  };
  // Every refusal reports the int errno EINVAL, not a std::errc.
  for (const Refused& r : refused) {
    auto p = asset_path_from_url_path(r.url_path);
    ASSERT_FALSE(p) << r.url_path;
    EXPECT_EQ(p.error(), EINVAL) << r.url_path;
  }
}

TEST(ScanFolderPath, FromArguments) {
  EXPECT_EQ(scan_folder_path(R"({"path":"/home/me/Pictures"})"), "/home/me/Pictures");
  // The nested array and object before "path" are skipped. A non-string value, a missing key or
  // text that is not JSON each give nullopt.
  EXPECT_EQ(scan_folder_path(R"({"other":[1,{"a":2}],"path":"/x"})"), "/x");
  EXPECT_EQ(scan_folder_path(R"({"path":7})"), std::nullopt);
  EXPECT_EQ(scan_folder_path("{}"), std::nullopt);
  EXPECT_EQ(scan_folder_path("not json"), std::nullopt);
}

class AssetScopeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pid in the name keeps parallel test processes apart; remove_all clears leftovers from an
    // earlier run with the same pid.
    root_ = fs::temp_directory_path() / ("tavrek-scope-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(allowed() / "sub");
    fs::create_directories(root_ / "outside");
    fs::create_directories(root_ / "allowed-not");
    // Space, '#', '%' and non-ASCII in a name check that open takes the path literally, without
    // decoding it.
    write(allowed() / "a b #%日本.jpg", "photo");
    write(allowed() / "sub" / "p.jpg", "nested");
    write(root_ / "outside" / "secret.jpg", "secret");
    // "allowed-not" begins with "allowed", catching a plain string-prefix check.
    write(root_ / "allowed-not" / "x.jpg", "sibling");
    // Three links: one to a file outside, one to the outside folder, and an alias naming the
    // allowed folder itself.
    fs::create_symlink(root_ / "outside" / "secret.jpg", allowed() / "link.jpg");
    fs::create_symlink(root_ / "outside", allowed() / "linkdir");
    fs::create_symlink(allowed(), root_ / "alias");
    // A FIFO is not a regular file and must be refused.
    ASSERT_EQ(::mkfifo((allowed() / "fifo.jpg").c_str(), 0600), 0);
    // Only the real allowed path is allowed, not its alias.
    scope_.allow(allowed());
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path allowed() const { return root_ / "allowed"; }
  static void write(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }
  // One read of up to 64 bytes covers the short fixture contents; a failed read gives an empty
  // string.
  static std::string content(int fd) {
    std::string s(64, '\0');
    ssize_t n = ::read(fd, s.data(), s.size());
    s.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return s;
  }
  // 0 on success, else the errno the scope reports.
  int error_of(const fs::path& p) const {
    auto r = scope_.open(p.string());
    return r ? 0 : r.error();
  }

  fs::path root_;
  AssetScope scope_;
};

TEST_F(AssetScopeTest, ServesFilesInsideAllowedFolders) {
  auto f = scope_.open((allowed() / "a b #%日本.jpg").string());
  ASSERT_TRUE(f);
  EXPECT_EQ(content(f->get()), "photo");
  auto g = scope_.open((allowed() / "sub" / "p.jpg").string());
  ASSERT_TRUE(g);
  EXPECT_EQ(content(g->get()), "nested");
  // Empty and "." segments name the same file.
  auto h = scope_.open(allowed().string() + "//./sub/./p.jpg");
  ASSERT_TRUE(h);
  EXPECT_EQ(content(h->get()), "nested");
}

TEST_F(AssetScopeTest, RefusesEverythingElse) {
  struct Case {
    fs::path path;
    int error;
  };
  const Case cases[] = {
      {root_ / "outside" / "secret.jpg", EACCES},        // outside every folder
      {root_ / "allowed-not" / "x.jpg", EACCES},         // a name that only starts like the folder
      {allowed(), EACCES},                                // the folder itself
      {allowed() / "link.jpg", ELOOP},                    // a link out of the folder
      {allowed() / "missing.jpg", ENOENT},
      {allowed() / "sub", EISDIR},
      {allowed() / "fifo.jpg", EACCES},                   // not a regular file
      {root_ / "alias" / "sub" / "p.jpg", EACCES},        // the folder reached through another name
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(c.path), c.error) << c.path;
  // A linked folder on the way is refused whatever the kernel calls it.
  EXPECT_NE(error_of(allowed() / "linkdir" / "secret.jpg"), 0);
  // ".." is refused with EINVAL before any lookup.
  EXPECT_EQ(error_of(allowed().string() + "/sub/../../outside/secret.jpg"), EINVAL);
  // The std::string keeps the embedded NUL, which is refused.
  EXPECT_EQ(scope_.open(allowed().string() + std::string("/a\0b", 4)).error(), EINVAL);
  EXPECT_EQ(scope_.open("relative/p.jpg").error(), EINVAL);
}

TEST_F(AssetScopeTest, ATextServesTheOneNameThatReadsAsItAndTwinsAreRefused) {
  // caf\xe9 (Latin-1) reaches the page as "caf\xef\xbf\xbd", which a valid name may also hold.
  const fs::path text = allowed() / "caf\xef\xbf\xbd.jpg";
  write(allowed() / "caf\xe9.jpg", "latin1");
  auto alone = scope_.open(text.string());
  ASSERT_TRUE(alone) << "a name not valid UTF-8, alone in its folder, is shown";
  EXPECT_EQ(content(alone->get()), "latin1");
  write(text, "literal");
  EXPECT_EQ(error_of(text), EACCES) << "which of the two the page meant cannot be told";
  fs::remove(allowed() / "caf\xe9.jpg");
  auto literal = scope_.open(text.string());
  ASSERT_TRUE(literal);
  EXPECT_EQ(content(literal->get()), "literal");
}

TEST_F(AssetScopeTest, FoldersJoinAsTheyAreAllowed) {
  AssetScope scope;
  // An empty scope refuses with EACCES.
  EXPECT_EQ(scope.open((allowed() / "sub" / "p.jpg").string()).error(), EACCES);
  scope.allow("relative/folder");
  scope.allow("");
  // Relative and empty folders are not added, so the file stays refused.
  EXPECT_EQ(scope.open((allowed() / "sub" / "p.jpg").string()).error(), EACCES);
  // A folder given through a link is opened as named; below it no link is followed.
  scope.allow(root_ / "alias");
  EXPECT_TRUE(scope.open((root_ / "alias" / "sub" / "p.jpg").string()));
  EXPECT_EQ(scope.open((root_ / "alias" / "link.jpg").string()).error(), ELOOP);
  // Allowing the alias does not allow the real path it points to.
  EXPECT_EQ(scope.open((allowed() / "sub" / "p.jpg").string()).error(), EACCES);
  // A folder given with a trailing separator or "." segments is the same folder.
  scope.allow(allowed().string() + "/./");
  EXPECT_TRUE(scope.open((allowed() / "sub" / "p.jpg").string()));
}

}  // namespace
}  // namespace tavrek
