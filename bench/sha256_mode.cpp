// tavrek-bench sha256 FILE [--repeat K]: our content digest of FILE (dispatched
// path and portable path) against OpenSSL's EVP SHA-256 over the same 1 MiB
// reads, each timed K times (default 5) in turns; medians in GB/s.
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "bench_mode.h"
#include "bench_util.h"
#include "json/json_writer.h"
#include "platform/unique_fd.h"
#include "sha256/sha256.h"

namespace tavrek::bench {
namespace {

constexpr const char* kUsage = "sha256 FILE [--repeat K]";

// Hashes the file with OpenSSL in 1 MiB reads and returns the hex digest, or nullopt if the open
// or any read fails.
std::optional<std::string> openssl_file_sha256(const std::string& path) {
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return std::nullopt;
  constexpr std::size_t kRead = 1 << 20;
  const auto buf = std::make_unique<unsigned char[]>(kRead);
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr);
  while (true) {
    const ssize_t n = ::read(fd.get(), buf.get(), kRead);
    if (n < 0) return std::nullopt;
    // A zero-byte read is end of file; short reads simply feed fewer bytes to the digest.
    if (n == 0) break;
    EVP_DigestUpdate(ctx.get(), buf.get(), static_cast<std::size_t>(n));
  }
  // Sized for SHA-256's 32-byte digest, which digest_hex turns into the same hex form
  // content_sha256 returns.
  std::array<unsigned char, 32> d{};
  unsigned len = 0;
  EVP_DigestFinal_ex(ctx.get(), d.data(), &len);
  return digest_hex(d);
}

int sha256_mode(const std::vector<std::string>& argv) {
  const Args args(argv);
  const auto repeat = args.count("repeat", 5);
  // Exactly one FILE is needed, and K must parse and be at least 1, since median of no runs would
  // have nothing to pick.
  if (const auto bad = args.check({"repeat"}); !bad.empty() || args.positional().size() != 1 || !repeat ||
                                               *repeat == 0) {
    return usage_error(kUsage, bad);
  }
  const std::string& file = args.positional()[0];
  struct stat st;
  if (::stat(file.c_str(), &st) != 0) {
    std::perror(file.c_str());
    return 1;
  }
  // The size at stat time is the byte count behind every rate, so a file that changes during the
  // run skews them.
  const auto bytes = static_cast<std::uint64_t>(st.st_size);

  // One untimed pass brings the file into the page cache.
  const auto reference = openssl_file_sha256(file);
  if (!reference) {
    std::perror(file.c_str());
    return 1;
  }
  std::vector<double> ours, portable, openssl;
  bool equal = true;
  // Each turn times the three hashers one after another, so all of them meet the same cache state
  // and any drift is shared.
  for (unsigned long i = 0; i < *repeat; ++i) {
    double t = now_seconds();
    const auto a = content_sha256(file);
    ours.push_back(now_seconds() - t);
    t = now_seconds();
    const auto b = content_sha256(file, sha256_compress_portable);
    portable.push_back(now_seconds() - t);
    t = now_seconds();
    const auto c = openssl_file_sha256(file);
    openssl.push_back(now_seconds() - t);
    // Once any run fails or disagrees with the untimed reference, equal stays false and no rates
    // are printed.
    equal = equal && a && b && c && *a == *reference && *b == *reference && *c == *reference;
  }
  if (!equal) {
    std::fprintf(stderr, "digests differ\n");
    return 1;
  }
  // Bytes over median seconds over 1e9: 2e9 bytes in a median of 0.5 s gives 4 GB/s.
  const auto gbps = [&](const std::vector<double>& s) { return static_cast<double>(bytes) / median(s) / 1e9; };
  std::string out;
  json::Writer w(out);
  w.begin_object();
  w.key("bytes"); w.u64(bytes);
  w.key("ours_gbps"); w.f64(gbps(ours));
  w.key("portable_gbps"); w.f64(gbps(portable));
  w.key("openssl_gbps"); w.f64(gbps(openssl));
  w.end_object();
  std::printf("%s\n", out.c_str());
  return 0;
}

}  // namespace

TAVREK_BENCH_MODE("sha256", kUsage, sha256_mode);

}  // namespace tavrek::bench
