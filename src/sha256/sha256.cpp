#include "sha256/sha256.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/photo_file.h"
#include "platform/unique_fd.h"

namespace tavrek {
namespace {

constexpr std::size_t kReadSize = 1 << 20;

}  // namespace

void Sha256::update(const void* data, std::size_t size) {
  if (size == 0) return;
  auto p = static_cast<const unsigned char*>(data);
  if (fill_ > 0) {
    const std::size_t take = std::min<std::size_t>(64 - fill_, size);
    std::memcpy(partial_ + fill_, p, take);
    fill_ = static_cast<std::uint8_t>(fill_ + take);
    p += take;
    size -= take;
    if (fill_ < 64) return;
    compress_(state_, partial_, 1);
    ++blocks_;
    fill_ = 0;
  }
  if (const std::size_t whole = size / 64) {
    compress_(state_, p, whole);
    blocks_ += whole;
    p += whole * 64;
    size -= whole * 64;
  }
  std::memcpy(partial_, p, size);
  fill_ = static_cast<std::uint8_t>(size);
}

std::array<unsigned char, 32> Sha256::finish() {
  const std::uint64_t bits = blocks_ * 512 + std::uint64_t{fill_} * 8;
  partial_[fill_] = 0x80;
  std::memset(partial_ + fill_ + 1, 0, 63 - fill_);
  if (fill_ >= 56) {
    compress_(state_, partial_, 1);
    std::memset(partial_, 0, 56);
  }
  for (int i = 0; i < 8; ++i) partial_[56 + i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
  compress_(state_, partial_, 1);
  std::array<unsigned char, 32> out;
  for (int i = 0; i < 8; ++i) {
    for (int j = 0; j < 4; ++j) out[4 * i + j] = static_cast<unsigned char>(state_[i] >> (24 - 8 * j));
  }
  return out;
}

std::string digest_hex(const std::array<unsigned char, 32>& digest) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out(64, '0');
  for (std::size_t i = 0; i < 32; ++i) {
    out[2 * i] = kHex[digest[i] >> 4];
    out[2 * i + 1] = kHex[digest[i] & 0xf];
  }
  return out;
}

std::expected<std::string, std::error_code> content_sha256(const std::filesystem::path& path,
                                                           CompressFn compress) {
  // A read-only open: Linux keeps no share modes, so other programs can still
  // read, write, rename or delete the file while it is hashed.
  auto opened = open_photo_file(path.c_str());
  if (!opened) return std::unexpected(std::error_code(opened.error(), std::system_category()));
  const UniqueFd fd = std::move(*opened);
  // Left uninitialised: only the bytes a read returns are ever looked at, and
  // zeroing 1 MiB would cost more than hashing a small file.
  const auto buffer = std::make_unique_for_overwrite<unsigned char[]>(kReadSize);
  Sha256 hasher(compress);
  while (true) {
    const ssize_t n = ::read(fd.get(), buffer.get(), kReadSize);
    if (n < 0) {
      // A signal that arrives before any byte was read leaves the file as it was;
      // reading again is the ordinary answer, not a failure of the file.
      if (errno == EINTR) continue;
      return std::unexpected(std::error_code(errno, std::system_category()));
    }
    if (n == 0) break;
    hasher.update(buffer.get(), static_cast<std::size_t>(n));
  }
  return digest_hex(hasher.finish());
}

std::string text_sha256(std::string_view text) {
  Sha256 hasher;
  hasher.update(text);
  return digest_hex(hasher.finish());
}

std::string text_sha256(std::initializer_list<std::string_view> pieces) {
  Sha256 hasher;
  for (auto piece : pieces) hasher.update(piece);
  return digest_hex(hasher.finish());
}

}  // namespace tavrek
