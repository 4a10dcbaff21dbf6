/*
 * Walks a folder tree depth first and yields the path of each photo file found. A stack of frames
 * holds, for each folder being listed, either an open directory stream or its listing read into
 * memory. open_ counts the live streams; before it passes kMaxOpenFolders, the oldest open frame
 * is read to its end and closed. Folders below the root are opened without following links, and
 * folders in skip_ or named as bundles are never entered. Each next() call resumes from the top
 * frame.
 */
#include "walk/photo_walk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "walk/photo_files.h"

namespace tavrek {
namespace {

// With O_NOFOLLOW, a link standing in a folder's place fails to open and is passed over, so only
// the root is followed through links.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

bool is_dot_or_dotdot(const char* n) { return n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)); }

std::string join(const std::string& folder, std::string_view name) {
  std::string out;
  out.reserve(folder.size() + 1 + name.size());
  out = folder;
  // An empty folder text gives the bare name, and "/" gives "/name" with no doubled separator.
  if (!out.empty() && out.back() != '/') out += '/';
  out += name;
  return out;
}

}  // namespace

bool PhotoWalk::skipped(int fd) const {
  if (skip_.empty()) return false;
  struct stat st;
  // When any ids are given, a folder that cannot be stat'ed is treated as skipped.
  if (::fstat(fd, &st) != 0) return true;
  for (const FolderId& id : skip_) {
    if (id.dev == st.st_dev && id.ino == st.st_ino) return true;
  }
  return false;
}

PhotoWalk::PhotoWalk(const std::filesystem::path& root, std::vector<FolderId> skip) : skip_(std::move(skip)) {
  // A bundle root leaves the stack empty, so next() gives none at once.
  if (is_library_bundle(root)) return;
  // The root alone is opened following links.
  const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  if (skipped(fd)) {
    ::close(fd);
    return;
  }
  DIR* d = ::fdopendir(fd);
  if (!d) {
    ::close(fd);
    return;
  }
  stack_.push_back(Frame{root.native(), std::unique_ptr<DIR, DirCloser>(d), {}, 0});
  open_ = 1;
}

std::optional<PhotoWalk::Type> PhotoWalk::entry_type(DIR* dir, const dirent& e) {
  switch (e.d_type) {
    case DT_DIR: return Type::Folder;
    case DT_REG: return Type::File;
    // Only when the listing gives no type is the entry stat'ed, and then without following a link.
    case DT_UNKNOWN: break;
    default: return Type::Other;  // links, devices, pipes, sockets
  }
  struct stat st;
  if (::fstatat(::dirfd(dir), e.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  if (S_ISDIR(st.st_mode)) return Type::Folder;
  if (S_ISREG(st.st_mode)) return Type::File;
  return Type::Other;
}

std::optional<PhotoWalk::Entry> PhotoWalk::next_entry(Frame& f) {
  if (!f.dir) {
    if (f.next_buffered == f.buffered.size()) return std::nullopt;
    return std::move(f.buffered[f.next_buffered++]);
  }
  while (true) {
    // A failing read ends this listing like its end does; the error is dropped.
    errno = 0;
    const dirent* e = ::readdir(f.dir.get());
    if (!e) return std::nullopt;
    if (is_dot_or_dotdot(e->d_name)) continue;
    const auto type = entry_type(f.dir.get(), *e);
    if (!type) continue;  // vanished
    return Entry{e->d_name, *type};
  }
}

void PhotoWalk::buffer_oldest_open() {
  // Frames are scanned from the bottom, so the shallowest frame that still holds a stream is
  // buffered. It keeps its path, so enter can later open its children by full path.
  for (Frame& f : stack_) {
    if (!f.dir) continue;
    while (auto e = next_entry(f)) f.buffered.push_back(std::move(*e));
    f.next_buffered = 0;
    f.dir.reset();
    // The frame stays on the stack; its remaining entries are now served from memory.
    --open_;
    return;
  }
}

void PhotoWalk::enter(std::size_t parent, const std::string& name) {
  if (open_ >= kMaxOpenFolders) buffer_oldest_open();
  const Frame& p = stack_[parent];
  std::string path = join(p.path, name);
  // From an open parent the name is resolved against its handle; a buffered parent
  // has none left, so its full path is used.
  const int fd = p.dir ? ::openat(::dirfd(p.dir.get()), name.c_str(), kFolderFlags)
                       : ::open(path.c_str(), kFolderFlags);
  // A folder that cannot be opened (gone, a link, or not permitted) is passed over silently.
  if (fd < 0) return;
  if (skipped(fd)) {
    ::close(fd);
    return;
  }
  DIR* d = ::fdopendir(fd);
  if (!d) {
    ::close(fd);
    return;
  }
  // The child is pushed on top, so its entries come before the parent's remaining ones.
  stack_.push_back(Frame{std::move(path), std::unique_ptr<DIR, DirCloser>(d), {}, 0});
  ++open_;
}

std::optional<std::string> PhotoWalk::next() {
  while (!stack_.empty()) {
    const std::size_t top = stack_.size() - 1;
    auto e = next_entry(stack_[top]);
    if (!e) {
      // Only a frame that still holds a stream is counted in open_.
      if (stack_[top].dir) --open_;
      stack_.pop_back();
      continue;
    }
    if (e->type == Type::Folder) {
      // Bundle folders are never entered, so no photo inside one is yielded.
      if (!is_library_bundle_name(e->name)) enter(top, e->name);
      continue;
    }
    // Links, devices and other entries, as well as non-photo files, are passed over.
    if (e->type == Type::File && is_photo_name(e->name)) {
      return join(stack_[top].path, e->name);
    }
  }
  return std::nullopt;
}

}  // namespace tavrek
