/*
 * Reads a whole file into memory for the decoders that work from buffers: the path is opened with
 * open_photo_file and its descriptor read from offset 0 by pread, each failure becoming strerror
 * text with its error number.
 */
#include "image/file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/photo_file.h"

namespace tavrek {

std::string system_error_text(int error_number) {
  return std::string(std::strerror(error_number)) + " (os error " + std::to_string(error_number) + ")";
}

std::expected<std::vector<std::uint8_t>, std::string> read_file_bytes(const std::filesystem::path& path) {
  auto opened = open_photo_file(path.c_str());
  if (!opened) return std::unexpected(system_error_text(opened.error()));
  return read_descriptor_bytes(opened->get());
}

std::expected<std::vector<std::uint8_t>, std::string> read_descriptor_bytes(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::unexpected(system_error_text(errno));
  std::vector<std::uint8_t> bytes;
  // The size is a hint: a file that grows or shrinks while read is read to its end.
  bytes.resize(st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0);
  std::size_t have = 0;
  for (;;) {
    std::uint8_t probe[4096];
    // Once the fstat-sized buffer is filled, reads go into a 4096-byte probe and are appended, so
    // a file that grew is still read whole.
    const bool full = have == bytes.size();
    std::uint8_t* dst = full ? probe : bytes.data() + have;
    const std::size_t room = full ? sizeof probe : bytes.size() - have;
    const ssize_t n = ::pread(fd, dst, room, static_cast<off_t>(have));
    if (n < 0) {
      // An interrupted read is retried at the same offset.
      if (errno == EINTR) continue;
      return std::unexpected(system_error_text(errno));
    }
    if (n == 0) break;
    if (full) {
      bytes.insert(bytes.end(), probe, probe + n);
    }
    have += static_cast<std::size_t>(n);
  }
  // Drops the unfilled tail when the file proved shorter than fstat said.
  bytes.resize(have);
  return bytes;
}

}  // namespace tavrek
