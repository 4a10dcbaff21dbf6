#include "commands/command_handler.h"

#include <array>
#include <exception>

#include "cloud/offline_files.h"
#include "commands/command_args.h"
#include "commands/task_pool.h"
#include "grouping/photo_groups.h"
#include "json/json_writer.h"
#include "previews/card_links.h"
#include "previews/previews.h"
#include "scan/run_scan.h"
#include "trash/trash_list.h"
#include "trash/trash_photos.h"
#include "trash/trash_restore.h"

namespace tavrek {
namespace {

using Outcome = std::expected<std::string, std::string>;

std::string number_json(std::uint64_t n) {
  std::string out;
  out.reserve(128);
  json::Writer(out).u64(n);
  return out;
}

template <class T, class Write>
Outcome write_reply(std::expected<T, std::string> r, Write write) {
  if (!r) return std::unexpected(std::move(r.error()));
  return write(*r);
}

Outcome as_number(std::expected<std::uint64_t, std::string> r) { return write_reply(std::move(r), number_json); }

// A job that ends by throwing still replies, with the runtime's failure text.
Outcome guarded(const std::function<Outcome()>& body) {
  try {
    return body();
  } catch (const std::exception& e) {
    return std::unexpected(std::string("task failed: ") + e.what());
  } catch (...) {
    return std::unexpected(std::string("task failed"));
  }
}

void on_blocking_pool(ReplyFn reply, std::function<Outcome()> body) {
  blocking_pool().submit([reply = std::move(reply), body = std::move(body)] { reply(guarded(body)); });
}

using Handler = void (*)(CommandContext& ctx, const CommandArgs& args, ReplyFn& reply);

void scan_folder(CommandContext& ctx, const CommandArgs& args, ReplyFn& reply) {
  auto path = args.string("path");
  // Before anything else: an argument error leaves Cancel and a running scan as they were.
  if (!path) return reply(std::unexpected(path.error()));
  // Numbered and Cancel cleared here, in the order of the page's commands: a
  // stop sent after this start stops this scan, and an older scan still
  // running ends at its next check without publishing.
  const std::uint64_t scan = ctx.app.state.start_scan();
  ctx.app.cancel.store(false);
  on_blocking_pool(std::move(reply), [app = ctx.app, path = std::move(*path), scan]() mutable -> Outcome {
    return as_number(run_scan(app, path, scan));
  });
}

void cancel_scan(CommandContext& ctx, const CommandArgs&, ReplyFn& reply) {
  ctx.app.cancel.store(true);
  reply(std::string("null"));
}

void regroup(CommandContext& ctx, const CommandArgs& args, ReplyFn& reply) {
  auto threshold = args.u32("threshold");
  if (!threshold) return reply(std::unexpected(threshold.error()));
  // Written after the lock is released: group_photos holds it only while grouping.
  reply(scan_result_to_json(group_photos(ctx.app.state, *threshold)));
}

void offline_set(CommandContext& ctx, const CommandArgs&, ReplyFn& reply) {
  reply(offline_summary_to_json(offline_summary(ctx.app.state)));
}

void download_offline(CommandContext& ctx, const CommandArgs&, ReplyFn& reply) {
  // Waits for child processes and sleeps between polls, for minutes: the pool
  // starts another thread for whatever comes meanwhile.
  on_blocking_pool(std::move(reply), [app = ctx.app]() mutable { return as_number(run_download_offline(app, app.state)); });
}

void detail_preview(CommandContext& ctx, const CommandArgs& args, ReplyFn& reply) {
  on_blocking_pool(std::move(reply), [app = ctx.app, args]() mutable -> Outcome {
    auto path = args.string("path");
    if (!path) return std::unexpected(path.error());
    return write_reply(render_detail_preview(app, *path), [](const std::string& p) { return json::string_literal(p); });
  });
}

void trash_photos(CommandContext& ctx, const CommandArgs& args, ReplyFn& reply) {
  auto paths = args.strings("paths");
  if (!paths) return reply(std::unexpected(paths.error()));
  auto moved = trash_photo_batch(ctx.app, ctx.app.state, *paths);
  std::filesystem::path batch;
  std::vector<std::string> stored;
  if (moved) {
    batch = std::move(moved->batch);
    stored = std::move(moved->stored);
  }
  reply(write_reply(std::move(moved), trash_result_to_json));
  if (stored.empty()) return;
  // Carrying a photo's cards along (a link, and a look-up for each scale it
  // has no card of) costs about two thirds of its move, so it runs after the
  // reply and outside the trash lock. A card the trash view asks for before
  // its link is there is made from the photo, as it is without the link.
  blocking_pool().submit([folders = ctx.app.folders, originals = std::move(*paths), batch = std::move(batch),
                          stored = std::move(stored)] {
    try {
      link_moved_cards(folders, originals, batch, stored);
    } catch (...) {
      // Out of memory in a cache's upkeep: the cards are made again when asked for.
    }
  });
}

void undo_trash(CommandContext& ctx, const CommandArgs& args, ReplyFn& reply) {
  auto id = args.string("batchId");
  if (!id) return reply(std::unexpected(id.error()));
  reply(as_number(undo_trash_batch(ctx.app, ctx.app.state, *id)));
}

void list_trash(CommandContext& ctx, const CommandArgs&, ReplyFn& reply) {
  reply(write_reply(list_trash_batches(ctx.app.folders), trash_batches_to_json));
}

void empty_trash(CommandContext& ctx, const CommandArgs&, ReplyFn& reply) {
  reply(as_number(empty_trash_all(ctx.app, ctx.app.state)));
}

struct Command {
  std::string_view name;
  Handler handler;
};

constexpr std::array kCommands = {
    Command{"scan_folder", scan_folder},
    Command{"cancel_scan", cancel_scan},
    Command{"regroup", regroup},
    Command{"offline_set", offline_set},
    Command{"download_offline", download_offline},
    Command{"detail_preview", detail_preview},
    Command{"trash_photos", trash_photos},
    Command{"undo_trash", undo_trash},
    Command{"list_trash", list_trash},
    Command{"empty_trash", empty_trash},
};

}  // namespace

bool command_handler(CommandContext& ctx, std::string_view name, std::string_view args_json, ReplyFn reply) {
  for (const auto& c : kCommands) {
    if (c.name == name) {
      c.handler(ctx, CommandArgs(name, args_json), reply);
      return true;
    }
  }
  return false;
}

}  // namespace tavrek
