/*
 * Checks the SHA-256 code against fixed digests and against OpenSSL's EVP digest, for the portable
 * compression function and, when the CPU reports SHA instructions, the SHA-NI one. The inputs are
 * chosen to test three things: padding at block boundaries, input fed in pieces, and whole files
 * hashed by content_sha256. The file tests also cover error results and several threads hashing at
 * once. Test data comes from seeded generators, so a failure reproduces with the same bytes.
 */
#include "sha256/sha256.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <random>
#include <thread>

#include "support/temp_dir.h"

namespace tavrek {
namespace {

using testing::TempDir;
using testing::write_file;

// Reference digest: EVP_Digest fills md, and the first 32 bytes (the SHA-256 length) are copied
// into the array digest_hex takes, so both sides are formatted the same way.
std::string openssl_hex(std::string_view data) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned len = 0;
  EVP_Digest(data.data(), data.size(), md, &len, EVP_sha256(), nullptr);
  std::array<unsigned char, 32> d{};
  std::copy(md, md + 32, d.begin());
  return digest_hex(d);
}

// Deterministic bytes: each char keeps the low 8 bits of one mt19937 output, and the same n and
// seed give the same string.
std::string pattern(std::size_t n, unsigned seed = 1) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng());
  return s;
}

// Builds the hasher with an explicit compression function, so each backend is checked by itself.
std::string digest_with(CompressFn f, std::string_view data) {
  Sha256 h(f);
  h.update(data);
  return digest_hex(h.finish());
}

TEST(Sha256, StandardVectors) {
  struct Case { std::string in; const char* hex; };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text_sha256(c.in), c.hex) << c.in.size();
    EXPECT_EQ(digest_with(sha256_compress_portable, c.in), c.hex) << c.in.size();
    // The SHA-NI function is only called when detection reports the instructions.
    if (detect_sha_extensions()) {
      EXPECT_EQ(digest_with(sha256_compress_shani, c.in), c.hex) << c.in.size();
    }
  }
}

TEST(Sha256, PaddingBoundariesOnBothPathsMatchOpenSsl) {
  const bool shani = detect_sha_extensions();
  if (!shani) GTEST_LOG_(INFO) << "no SHA instructions here: only the portable path is checked";
  // With 1 byte of 0x80 and 8 bytes of length, 55 + 9 = 64 is the largest input that pads into one
  // block, and 56 needs a second block; 119 + 9 = 128 is the same edge for two blocks. Seeding
  // with n gives each size different data.
  for (std::size_t n : {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 1000}) {
    const std::string data = pattern(n, static_cast<unsigned>(n));
    const std::string want = openssl_hex(data);
    EXPECT_EQ(digest_with(sha256_compress_portable, data), want) << n;
    if (shani) {
      EXPECT_EQ(digest_with(sha256_compress_shani, data), want) << n;
    }
    EXPECT_EQ(text_sha256(data), want) << n;
  }
}

TEST(Sha256, FeedingInPiecesGivesTheDigestOfTheWhole) {
  const std::string data = pattern(5000);
  const std::string want = openssl_hex(data);
  // Piece sizes end before, at and after 64-byte block edges; substr shortens the last piece, e.g.
  // step 64 leaves 5000 - 78 * 64 = 8 bytes.
  for (std::size_t step : {1, 3, 63, 64, 65, 127, 1000}) {
    Sha256 h;
    for (std::size_t i = 0; i < data.size(); i += step) h.update(std::string_view(data).substr(i, step));
    EXPECT_EQ(digest_hex(h.finish()), want) << step;
  }
  // The list form hashes its parts joined as given, with nothing inserted between them, and an
  // empty list equals the empty string.
  EXPECT_EQ(text_sha256({"/photos/a.cr2", "\x1fgrid"}), text_sha256("/photos/a.cr2\x1fgrid"));
  EXPECT_EQ(text_sha256({}), text_sha256(""));
}

TEST(Sha256, DigestTextIsLowerCaseHex) {
  const std::string d = text_sha256("x");
  ASSERT_EQ(d.size(), 64u);
  EXPECT_EQ(d.find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST(ContentSha256, FilesAroundTheReadSize) {
  TempDir dir;
  constexpr std::size_t MiB = 1 << 20;
  // Sizes sit one below, at and one above 1 MiB, plus an empty file and one that is not a multiple
  // of 1 MiB.
  for (std::size_t n : {std::size_t{0}, std::size_t{65}, MiB - 1, MiB, MiB + 1, 3 * MiB + 17}) {
    const std::string data = pattern(n, static_cast<unsigned>(n));
    // GCC 12 at -O3 sees a bogus overlap in std::string when a one-character literal is put in front of a
    // string (GCC bug 105329): the literal and the new string never share storage.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
    const auto file = dir / ("f" + std::to_string(n));
#pragma GCC diagnostic pop
    write_file(file, data);
    const std::string want = openssl_hex(data);
    EXPECT_EQ(content_sha256(file).value(), want) << n;
    // The default overload and the explicit portable one must agree on every size.
    EXPECT_EQ(content_sha256(file, sha256_compress_portable).value(), want) << n;
  }
}

TEST(ContentSha256, OpenAndReadErrorsGiveNoDigest) {
  TempDir dir;
  const auto missing = content_sha256(dir / "gone.jpg");
  ASSERT_FALSE(missing);
  // Failures surface as std::errc values, not a digest.
  EXPECT_EQ(missing.error(), std::errc::no_such_file_or_directory);
  // A folder opens read-only but its first read fails.
  const auto folder = content_sha256(dir.path());
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error(), std::errc::is_a_directory);
}

TEST(ContentSha256, ThreadsHashingAtOnceAllGetTheRightDigest) {
  TempDir dir;
  const std::string data = pattern(200000);
  write_file(dir / "f", data);
  const std::string want = openssl_hex(data);
  std::vector<std::string> got(8);
  std::vector<std::thread> threads;
  // Each thread writes only its own element of the presized vector. value_or turns a failed read
  // into a mismatch instead of an exception thrown inside a thread.
  for (auto& g : got) threads.emplace_back([&] { g = content_sha256(dir / "f").value_or(""); });
  for (auto& t : threads) t.join();
  for (const auto& g : got) EXPECT_EQ(g, want);
}

}  // namespace
}  // namespace tavrek
