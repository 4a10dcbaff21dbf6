#include "shell/card_server.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "platform/staged_file.h"
#include "previews/previews.h"
#include "shell/content_types.h"

namespace tavrek {
namespace {

AssetReply status_reply(int status, const char* reason) {
  AssetReply r;
  r.status = status;
  r.reason = reason;
  r.content_type = "text/plain";
  return r;
}

AssetReply file_reply(UniqueFd file, std::uint64_t length, std::string_view content_type) {
  AssetReply r;
  r.content_type = content_type;
  r.file = std::move(file);
  r.length = length;
  return r;
}

// The scope's descriptor of `path` and its metadata, or the answer refusing it.
struct Opened {
  UniqueFd file;
  struct stat st {};
};
std::expected<Opened, AssetReply> open_in_scope(const AssetScope& scope, const std::string& path) {
  auto file = scope.open(path);
  if (!file) {
    const int e = file.error();
    if (e == ENOENT || e == ENOTDIR) return std::unexpected(status_reply(404, "Not Found"));
    return std::unexpected(status_reply(403, "Forbidden"));
  }
  Opened o;
  if (::fstat(file->get(), &o.st) != 0) return std::unexpected(status_reply(500, "Internal Server Error"));
  o.file = std::move(*file);
  return o;
}

// A card written before: served as it is, never examined. An empty file there
// is no card (a card is never empty) and is left alone.
std::optional<AssetReply> stored_card(const std::filesystem::path& card) {
  UniqueFd fd(::open(card.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return std::nullopt;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return std::nullopt;
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags >= 0) ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  return file_reply(std::move(fd), static_cast<std::uint64_t>(st.st_size), "image/jpeg");
}

}  // namespace

AssetReply serve_asset_file(const AssetScope& scope, const std::string& path) {
  auto opened = open_in_scope(scope, path);
  if (!opened) return std::move(opened.error());
  return file_reply(std::move(opened->file), static_cast<std::uint64_t>(opened->st.st_size),
                    image_content_type_for(path));
}

void serve_card(const AssetScope& scope, const AppFolders& folders, const std::string& path, CardBox box,
                AssetDone& done) {
  auto opened = open_in_scope(scope, path);
  if (!opened) return done(std::move(opened.error()));
  // The name comes from the descriptor's metadata: the card found or written is
  // that of the very file read.
  const auto dir = previews_dir(folders);
  std::filesystem::path card;
  if (dir) {
    card = *dir / preview_file_name(path, card_variant(box), opened->st);
    if (auto stored = stored_card(card)) return done(std::move(*stored));
  }
  auto jpeg = card_jpeg(opened->file.get(), path, box);
  if (!jpeg) {
    return done(file_reply(std::move(opened->file), static_cast<std::uint64_t>(opened->st.st_size),
                           image_content_type_for(path)));
  }
  AssetReply r;
  r.content_type = "image/jpeg";
  r.bytes = *jpeg;
  done(std::move(r));
  // Another request for the same card may have written it meanwhile; the two
  // are the same bytes, and the first stays.
  if (dir) (void)write_file_whole(card, *jpeg, ExistingTarget::keep);
}

CardServer::CardServer(const AssetScope& scope, AppFolders folders, unsigned threads)
    : scope_(scope), folders_(std::move(folders)), workers_(threads) {}

void CardServer::submit(std::string path, CardBox box, Done done) {
  workers_.post([this, path = std::move(path), box, done = std::move(done)]() mutable {
    serve_card(scope_, folders_, path, box, done);
  });
}

unsigned CardServer::default_threads() {
  return std::clamp(std::thread::hardware_concurrency() / 2, 2u, 4u);
}

}  // namespace tavrek
