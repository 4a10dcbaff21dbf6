#include "trash/file_ops.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <system_error>
#include <vector>

#include "platform/fs_support.h"
#include "platform/photo_file.h"
#include "platform/rename_no_replace.h"
#include "platform/unique_fd.h"
#include "trash/file_attributes.h"

namespace tavrek {
namespace {

// Names of our own temporary files: a copy on its way in, a write not yet in place.
// A copy's name also says who writes it, "<pid>-<start time>-", and the writer
// holds a lock on it until it has its final name: one whose lock is to be had
// is the remains of a move cut short, never the only copy of a photo (the
// source goes only after the copy is in place), and the next move into its
// folder removes it.
constexpr std::string_view kMoveTempStem = ".tavrek-move-";

// The start time of process `pid` in clock ticks since boot, as /proc tells it;
// none when there is no such process.
std::optional<unsigned long long> process_start(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return std::nullopt;
  char buf[1024];
  const ssize_t n = ::read(fd.get(), buf, sizeof buf - 1);
  if (n <= 0) return std::nullopt;
  const std::string_view text(buf, static_cast<std::size_t>(n));
  // The command name may hold blanks and parentheses: fields count from the last ')'.
  const std::size_t close = text.rfind(')');
  if (close == std::string_view::npos) return std::nullopt;
  std::size_t at = close + 1;
  // The start time is the 22nd field, the 20th after the name.
  for (int field = 3; field < 22; ++field) {
    at = text.find(' ', at + 1);
    if (at == std::string_view::npos) return std::nullopt;
  }
  unsigned long long start = 0;
  const auto r = std::from_chars(text.data() + at + 1, text.data() + text.size(), start);
  if (r.ec != std::errc{}) return std::nullopt;
  return start;
}

std::string move_temp_stem() {
  static const std::string stem = std::string(kMoveTempStem) + std::to_string(::getpid()) + "-" +
                                  std::to_string(process_start(::getpid()).value_or(0)) + "-";
  return stem;
}

// The random ending `create_temp` gives a name: 16 lower-case hex digits.
bool is_temp_suffix(std::string_view s) {
  const auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
  return s.size() == 16 && std::all_of(s.begin(), s.end(), hex);
}

// A number as std::to_string writes it: digits, no leading zero.
bool is_written_number(std::string_view s) {
  return !s.empty() && s.size() <= 20 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
         (s.size() == 1 || s[0] != '0');
}

// The whole name of a copy on its way in, ".tavrek-move-<pid>-<start>-<16 hex>",
// and nothing a user may have named alike (".tavrek-move-2024-06-beach.jpg").
bool is_move_copy_name(std::string_view name) {
  if (!name.starts_with(kMoveTempStem)) return false;
  std::string_view rest = name.substr(kMoveTempStem.size());
  const std::size_t pid_end = rest.find('-');
  if (pid_end == std::string_view::npos) return false;
  const std::string_view pid = rest.substr(0, pid_end);
  rest.remove_prefix(pid_end + 1);
  const std::size_t start_end = rest.find('-');
  if (start_end == std::string_view::npos) return false;
  unsigned long long pid_value = 0;
  std::from_chars(pid.data(), pid.data() + pid.size(), pid_value);
  return is_written_number(pid) && pid_value > 0 && pid_value <= std::numeric_limits<pid_t>::max() &&
         is_written_number(rest.substr(0, start_end)) && is_temp_suffix(rest.substr(start_end + 1));
}

// Earlier builds named their copies ".tavrek-move-<16 hex>" and held no lock on
// them: such a copy is cleared only where no writer can be at work, inside a
// batch folder under the trash lock.
bool is_earlier_move_copy_name(std::string_view name) {
  return name.starts_with(kMoveTempStem) && is_temp_suffix(name.substr(kMoveTempStem.size()));
}

// Removes `name` from the open folder `dirfd` when it is a copy of ours whose
// writer is gone. The writer holds the lock on its copy from its creation until
// it has its final name, so a lock to be had is the proof: the pid in the name
// says nothing of a writer in another pid namespace or on another machine
// sharing the folder. Where the lock cannot be taken at all, the copy stays.
void remove_if_stale_move_copy(int dirfd, const std::string& name) {
  if (!is_move_copy_name(name)) return;
  UniqueFd fd(::openat(dirfd, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return;
  struct stat held, named;
  if (::fstat(fd.get(), &held) != 0 || !S_ISREG(held.st_mode)) return;
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return;
  // Still the file that was judged, not one put in its place meanwhile.
  if (::fstatat(dirfd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (named.st_dev != held.st_dev || named.st_ino != held.st_ino) return;
  // Removed with the lock still held: a writer whose fresh copy was judged
  // before it took the lock finds its name gone once it has it, and starts over.
  ::unlinkat(dirfd, name.c_str(), 0);
}

std::string write_temp_stem(std::string_view name) {
  // GCC 12 at -O3 sees a bogus overlap in std::string when a one-character literal is put in front of a
  // string (GCC bug 105329): the literal and the new string never share storage.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
  return "." + std::string(name) + ".tmp-";
#pragma GCC diagnostic pop
}

// A write of ours into `target` not yet in place: ".<target>.tmp-<16 hex>".
bool is_write_temp_name(std::string_view name, std::string_view target) {
  const std::string stem = write_temp_stem(target);
  return name.starts_with(stem) && is_temp_suffix(name.substr(stem.size()));
}

// What our own copies and writes leave in a batch folder when cut short.
bool is_batch_leftover(std::string_view name, std::string_view manifest) {
  return is_move_copy_name(name) || is_earlier_move_copy_name(name) || is_write_temp_name(name, manifest);
}

std::unexpected<std::string> fail(int error) { return std::unexpected(errno_text(error)); }
std::unexpected<std::string> fail_errno() { return fail(errno); }

int open_retry(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do fd = ::open(path, flags, mode);
  while (fd < 0 && errno == EINTR);
  return fd;
}

std::filesystem::path folder_of(const std::filesystem::path& p) {
  auto parent = p.parent_path();
  return parent.empty() ? std::filesystem::path(".") : parent;
}

// A fresh temporary file in `dir`, created exclusively.
std::expected<std::pair<UniqueFd, std::filesystem::path>, int> create_temp(const std::filesystem::path& dir,
                                                                           std::string_view stem) {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(rng()));
    auto path = dir / (std::string(stem) + suffix);
    const int fd = open_retry(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) return std::pair{UniqueFd(fd), std::move(path)};
    if (errno != EEXIST) return std::unexpected(errno);
  }
  return std::unexpected(EEXIST);
}

// A fresh temporary copy in `dir` whose lock this writer holds. Whoever clears
// stale copies takes the lock as the proof that the writer is gone, so a copy
// judged in the moment between its creation and the lock is given up for
// another. Where the file system has no locks it is kept unlocked (and no one
// can clear it either).
std::expected<std::pair<UniqueFd, std::filesystem::path>, int> create_locked_temp(const std::filesystem::path& dir,
                                                                                  std::string_view stem) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto temp = create_temp(dir, stem);
    if (!temp) return temp;
    const int fd = temp->first.get();
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK) continue;
      return temp;
    }
    struct stat held, named;
    if (::fstat(fd, &held) == 0 && ::lstat(temp->second.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino) {
      return temp;
    }
  }
  return std::unexpected(EEXIST);
}

int write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t w = ::write(fd, data, size);
    if (w < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += w;
    size -= static_cast<std::size_t>(w);
  }
  return 0;
}

int copy_bytes(int in, int out) {
  std::vector<char> buf(1 << 20);
  while (true) {
    const ssize_t r = ::read(in, buf.data(), buf.size());
    if (r < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (r == 0) return 0;
    if (int e = write_all(out, buf.data(), static_cast<std::size_t>(r))) return e;
  }
}

void sync_folder(const std::filesystem::path& dir) {
  const int fd = open_retry(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// The copy road of a move: a complete, synced copy under a temporary name next
// to `to`, then put in place without replacing. Returns 0 or the errno.
int copy_into_place(const std::filesystem::path& from, const std::filesystem::path& to) {
  // A photo swapped for a FIFO since the scan would hold the window's loop in
  // an open that waits for a writer.
  auto opened = open_photo_file(from.c_str());
  if (!opened) return opened.error();
  UniqueFd in = std::move(*opened);
  struct stat st;
  if (::fstat(in.get(), &st) != 0) return errno;
  const auto dir = folder_of(to);
  auto temp = create_locked_temp(dir, move_temp_stem());
  if (!temp) return temp.error();
  auto& [out, temp_path] = *temp;
  auto abandon = [&](int e) {
    ::unlink(temp_path.c_str());
    out.reset();
    return e;
  };
  if (int e = copy_bytes(in.get(), out.get())) return abandon(e);
  // Owner before mode (a change of owner clears set-id bits) and before the
  // attributes (it clears file capabilities); times last.
  if (int e = copy_owner(out.get(), st)) return abandon(e);
  // A file system that holds no mode (exFAT, FAT) keeps the one it shows.
  if (::fchmod(out.get(), st.st_mode & 07777) != 0 && errno != EPERM && !unsupported_here(errno)) return abandon(errno);
  if (int e = copy_extended_attributes(in.get(), out.get())) return abandon(e);
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  if (::futimens(out.get(), times) != 0) return abandon(errno);
  if (::fsync(out.get()) != 0) return abandon(errno);
  if (rename_no_replace(temp_path.c_str(), to.c_str()) != 0) return abandon(errno);
  // The lock goes only now that the copy has its final name. fsync has
  // reported any write error; close adds nothing to check.
  out.reset();
  // The new name must be durable before the only other copy goes away.
  sync_folder(dir);
  return 0;
}

// The names in the open folder `fd`, "." and ".." left out.
std::expected<std::vector<std::string>, int> list_names(int fd) {
  const int dup_fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (dup_fd < 0) return std::unexpected(errno);
  DIR* d = ::fdopendir(dup_fd);
  if (!d) {
    const int e = errno;
    ::close(dup_fd);
    return std::unexpected(e);
  }
  std::vector<std::string> names;
  errno = 0;
  while (dirent* ent = ::readdir(d)) {
    std::string n = ent->d_name;
    if (n != "." && n != "..") names.push_back(std::move(n));
    errno = 0;
  }
  const int read_error = errno;
  ::closedir(d);
  if (read_error) return std::unexpected(read_error);
  return names;
}

// Writes through a synced temporary file; `replace` says whether the final
// rename may take the place of an existing file.
FileResult write_through_temp(const std::filesystem::path& dir, std::string_view name, std::string_view bytes,
                              bool replace) {
  auto temp = create_temp(dir, write_temp_stem(name));
  if (!temp) return fail(temp.error());
  auto& [out, temp_path] = *temp;
  auto abandon = [&](int e) {
    out.reset();
    ::unlink(temp_path.c_str());
    return fail(e);
  };
  if (int e = write_all(out.get(), bytes.data(), bytes.size())) return abandon(e);
  if (::fsync(out.get()) != 0) return abandon(errno);
  // fsync has reported any write error; close adds nothing to check.
  out.reset();
  const auto target = dir / std::string(name);
  const int renamed = replace ? ::rename(temp_path.c_str(), target.c_str())
                              : rename_no_replace(temp_path.c_str(), target.c_str());
  if (renamed != 0) return abandon(errno);
  sync_folder(dir);
  return {};
}

}  // namespace

bool is_plain_name(const std::string& n) {
  return !n.empty() && n != "." && n != ".." && n.find('/') == std::string::npos;
}

std::string errno_text(int error) { return std::system_category().message(error); }

void remove_stale_move_copies(const std::filesystem::path& dir) {
  UniqueFd fd(open_retry(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return;
  auto names = list_names(fd.get());
  if (!names) return;
  for (const auto& n : *names) remove_if_stale_move_copy(fd.get(), n);
}

FileResult move_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (rename_no_replace(from.c_str(), to.c_str()) == 0) return {};
  // An existing destination stays: the copy road would refuse it as well.
  if (errno == EEXIST) return fail(EEXIST);
  if (int e = copy_into_place(from, to)) return fail(e);
  if (::unlink(from.c_str()) != 0) return fail_errno();
  sync_folder(folder_of(from));
  return {};
}

bool same_file_content(const std::filesystem::path& a, const std::filesystem::path& b) {
  struct stat sa, sb;
  if (::lstat(a.c_str(), &sa) != 0 || ::lstat(b.c_str(), &sb) != 0) return false;
  if (!S_ISREG(sa.st_mode) || !S_ISREG(sb.st_mode) || sa.st_size != sb.st_size) return false;
  if (sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino) return true;
  auto in_a = open_photo_file(a.c_str());
  auto in_b = open_photo_file(b.c_str());
  if (!in_a || !in_b) return false;
  // The very files looked at, not links or others put in their place since.
  struct stat fa, fb;
  if (::fstat(in_a->get(), &fa) != 0 || ::fstat(in_b->get(), &fb) != 0) return false;
  if (fa.st_dev != sa.st_dev || fa.st_ino != sa.st_ino) return false;
  if (fb.st_dev != sb.st_dev || fb.st_ino != sb.st_ino) return false;
  std::vector<char> buf_a(1 << 20), buf_b(1 << 20);
  off_t at = 0;
  while (true) {
    const ssize_t n = ::pread(in_a->get(), buf_a.data(), buf_a.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    // The same length read from the other, in as many reads as it takes.
    std::size_t got = 0;
    while (got < static_cast<std::size_t>(n)) {
      const ssize_t m =
          ::pread(in_b->get(), buf_b.data() + got, static_cast<std::size_t>(n) - got, at + static_cast<off_t>(got));
      if (m < 0 && errno == EINTR) continue;
      if (m <= 0) return false;
      got += static_cast<std::size_t>(m);
    }
    if (n == 0) {
      // Both at their end: b has nothing beyond a's last byte.
      char extra;
      ssize_t m;
      do m = ::pread(in_b->get(), &extra, 1, at);
      while (m < 0 && errno == EINTR);
      return m == 0;
    }
    if (std::memcmp(buf_a.data(), buf_b.data(), static_cast<std::size_t>(n)) != 0) return false;
    at += n;
  }
}

void remove_unfinished_batch_folders(const std::filesystem::path& dir, const std::string& manifest) {
  UniqueFd parent(open_retry(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parent) return;
  auto batches = list_names(parent.get());
  if (!batches) return;
  for (const auto& name : *batches) {
    // Only a name of our batch ids: decimal digits.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    UniqueFd folder(::openat(parent.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) continue;
    auto names = list_names(folder.get());
    if (!names) continue;
    const auto ours = [&](const std::string& n) { return is_batch_leftover(n, manifest); };
    if (!std::all_of(names->begin(), names->end(), ours)) continue;
    for (const auto& n : *names) ::unlinkat(folder.get(), n.c_str(), 0);
    ::unlinkat(parent.get(), name.c_str(), AT_REMOVEDIR);
  }
}

FileResult write_file_durably(const std::filesystem::path& dir, std::string_view name, std::string_view bytes) {
  return write_through_temp(dir, name, bytes, false);
}

FileResult replace_file_durably(const std::filesystem::path& dir, std::string_view name, std::string_view bytes) {
  return write_through_temp(dir, name, bytes, true);
}

FileResult remove_batch_folder(const std::filesystem::path& dir, const std::string& name,
                               std::span<const std::string> listed, const std::string& manifest) {
  UniqueFd parent(open_retry(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parent) return fail_errno();
  UniqueFd folder(::openat(parent.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder) {
    // A link standing where the folder should be: remove the link only.
    if (errno == ELOOP || errno == ENOTDIR) {
      if (::unlinkat(parent.get(), name.c_str(), 0) != 0) return fail_errno();
      return {};
    }
    return fail_errno();
  }
  // A listed photo is a file: one that has become a folder since is never
  // entered, and stays with the batch folder around it.
  for (const auto& n : listed) {
    if (!is_plain_name(n) || n == manifest) continue;
    if (::unlinkat(folder.get(), n.c_str(), 0) != 0 && errno != ENOENT && errno != EISDIR) return fail_errno();
  }
  // What our own copies and manifest writes leave when cut short is never the
  // only copy of anything: a move puts its copy in place before it removes the
  // source.
  auto names = list_names(folder.get());
  if (!names) return fail(names.error());
  for (const auto& n : *names) {
    if (!is_batch_leftover(n, manifest)) continue;
    if (::unlinkat(folder.get(), n.c_str(), 0) != 0 && errno != ENOENT) return fail_errno();
  }
  if (::unlinkat(folder.get(), manifest.c_str(), 0) != 0 && errno != ENOENT) return fail_errno();
  // Whatever the manifest did not list stays, and the folder with it.
  if (::unlinkat(parent.get(), name.c_str(), AT_REMOVEDIR) != 0) return fail_errno();
  return {};
}

}  // namespace tavrek
