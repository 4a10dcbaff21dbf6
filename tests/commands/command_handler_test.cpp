/*
 * Drives the command table through command_handler: the exact argument error texts, names it does
 * not handle, commands that reply at once on the caller and those that reply from another thread,
 * a trash and undo round trip, and scans that supersede each other. Replies collects the replies
 * from any thread and lets a test wait for the next one. The Commands fixture calls one command
 * and wipes its argument text as soon as the handler returns. GateEmitter holds a scan at a chosen
 * event, so a test can run other commands, or a newer scan, while an older one is stopped partway
 * through.
 */
#include "commands/command_handler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <thread>

#include "cache/scan_cache.h"
#include "commands/test_app.h"
#include "json/json_writer.h"
#include "platform/file_attributes.h"
#include "previews/card_picture.h"
#include "previews/previews.h"
#include "sha256/sha256.h"

namespace tavrek {
namespace {

namespace fs = std::filesystem;
using Reply = std::expected<std::string, std::string>;

// Collects replies from whichever thread sends them.
class Replies {
 public:
  // The callback keeps a pointer to this object, so the Replies must outlive every command that
  // may still reply.
  ReplyFn fn() {
    return [this](Reply r) {
      std::lock_guard lock(mutex_);
      replies_.push_back(std::move(r));
      threads_.push_back(std::this_thread::get_id());
      ready_.notify_all();
    };
  }
  Reply wait_one() {
    std::unique_lock lock(mutex_);
    // Waits up to 20 seconds for a reply not yet taken; a timeout fails the check and the next
    // line turns it into a "no reply" error so the test can go on.
    EXPECT_TRUE(ready_.wait_for(lock, std::chrono::seconds(20), [&] { return replies_.size() > taken_; }));
    if (replies_.size() <= taken_) return std::unexpected(std::string("no reply"));
    // Each reply is handed out once, in the order the replies arrived.
    return replies_[taken_++];
  }
  std::size_t count() {
    std::lock_guard lock(mutex_);
    return replies_.size();
  }
  // The id of the thread that sent reply i; at() throws when there is no such reply.
  std::thread::id thread(std::size_t i) {
    std::lock_guard lock(mutex_);
    return threads_.at(i);
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::vector<Reply> replies_;
  std::vector<std::thread::id> threads_;
  std::size_t taken_ = 0;
};

// A reply as a failure message can show it.
std::string shown(const Reply& r) { return r ? "value " + *r : "error " + r.error(); }

class Commands : public ::testing::Test {
 protected:
  // Runs one command and waits for its one reply. The argument text is gone
  // once the handler returns, as the shell's is: a task must keep its own.
  Reply call(std::string_view name, std::string_view args) {
    const std::size_t before = replies.count();
    std::string text(args);
    // true means the name was handled; a reply may still come later from another thread.
    EXPECT_TRUE(command_handler(ctx, name, text, replies.fn())) << name;
    // Overwriting and then freeing the text means a task that reads the argument after the handler
    // returns finds nothing usable.
    text.assign(text.size(), '#');
    text.clear();
    text.shrink_to_fit();
    Reply r = replies.wait_one();
    // A second reply arriving by this point would show up here.
    EXPECT_EQ(replies.count(), before + 1) << name << ": exactly one reply";
    return r;
  }

  testing::TestApp t;
  // Work posted to the main thread runs at once on the calling thread, so replies sent from there
  // come on the test's own thread.
  CommandContext ctx{t.app(), [](std::function<void()> job) { job(); }};
  Replies replies;
};

TEST_F(Commands, ArgumentErrors) {
  struct Case { const char* name; const char* args; std::string error; };
  // Each error begins with the argument and command names, then gives the parser's own reason.
  const std::string regroup = "invalid args `threshold` for command `regroup`: ";
  const std::string paths = "invalid args `paths` for command `trash_photos`: ";
  const std::string batch = "invalid args `batchId` for command `undo_trash`: ";
  const std::string path = "invalid args `path` for command `detail_preview`: ";
  // Keys are case sensitive, null arguments count as a missing key, u32 rejects -1, 2^32 and any
  // floating form even when whole (6e0), and a string where a number or list is expected names its
  // kind.
  const Case cases[] = {
      {"regroup", "{}", regroup + "command regroup missing required key threshold"},
      {"regroup", "null", regroup + "command regroup missing required key threshold"},
      {"regroup", R"({"Threshold":6})", regroup + "command regroup missing required key threshold"},
      {"regroup", R"({"threshold":-1})", regroup + "invalid value: integer `-1`, expected u32"},
      {"regroup", R"({"threshold":4294967296})", regroup + "invalid value: integer `4294967296`, expected u32"},
      {"regroup", R"({"threshold":2.5})", regroup + "invalid type: floating point `2.5`, expected u32"},
      {"regroup", R"({"threshold":6e0})", regroup + "invalid type: floating point `6e0`, expected u32"},
      {"regroup", R"({"threshold":"6"})", regroup + "invalid type: string \"6\", expected u32"},
      {"regroup", R"({"threshold":null})", regroup + "invalid type: null, expected u32"},
      {"trash_photos", "{}", paths + "command trash_photos missing required key paths"},
      {"trash_photos", R"({"paths":"/a.jpg"})", paths + "invalid type: string \"/a.jpg\", expected a sequence"},
      {"trash_photos", R"({"paths":{"a":1}})", paths + "invalid type: map, expected a sequence"},
      {"trash_photos", R"({"paths":["/a.jpg",7]})", paths + "invalid type: integer `7`, expected a string"},
      {"undo_trash", R"({"batch_id":"1"})", batch + "command undo_trash missing required key batchId"},
      {"undo_trash", R"({"batchId":5})", batch + "invalid type: integer `5`, expected a string"},
      {"undo_trash", R"({"batchId":true})", batch + "invalid type: boolean `true`, expected a string"},
      {"detail_preview", "{}", path + "command detail_preview missing required key path"},
      {"scan_folder", R"({"folder":"/x"})", "invalid args `path` for command `scan_folder`: command scan_folder missing required key path"},
      {"scan_folder", R"({"path":5})", "invalid args `path` for command `scan_folder`: invalid type: integer `5`, expected a string"},
      {"detail_preview", R"({"path":[1]})", path + "invalid type: sequence, expected a string"},
  };
  // Set beforehand to show that no argument error reaches the code that resets Cancel.
  t.cancel.store(true);
  for (const auto& c : cases) {
    const Reply r = call(c.name, c.args);
    ASSERT_FALSE(r) << c.name << " " << c.args;
    EXPECT_EQ(r.error(), c.error) << c.args;
  }
  EXPECT_FALSE(fs::exists(t.trash())) << "no argument error touches a file";
  EXPECT_TRUE(t.cancel.load()) << "nor Cancel";
}

TEST_F(Commands, UnknownNamesAreNotHandled) {
  // Names must match exactly: a different case, a trailing space or an empty name is not handled.
  for (const char* name : {"scan", "Regroup", "regroup ", "", "run_scan"}) {
    EXPECT_FALSE(command_handler(ctx, name, "{}", replies.fn())) << name;
  }
  EXPECT_EQ(replies.count(), 0u);
  EXPECT_EQ(command_not_found_text("scan"), "Command scan not found");
}

TEST_F(Commands, SynchronousRepliesAndExtraKeys) {
  EXPECT_EQ(call("cancel_scan", R"({"anything":[1,2]})"), "null");
  EXPECT_TRUE(t.cancel.load());
  // The extra "state" key is ignored, so regrouping the empty records gives empty lists and zeros.
  EXPECT_EQ(call("regroup", R"({"threshold":6,"state":{"records":[]}})"),
            R"({"photos":[],"groups":[],"reclaimable_bytes":0,"total_files":0})");
  // The largest u32 is still a valid threshold.
  EXPECT_EQ(call("regroup", R"({"threshold":4294967295})"),
            R"({"photos":[],"groups":[],"reclaimable_bytes":0,"total_files":0})");
  EXPECT_EQ(call("offline_set", "{}"), R"({"count":0,"bytes":0})");
  EXPECT_EQ(call("list_trash", "{}"), "[]");
  EXPECT_EQ(call("empty_trash", "{}"), "0");
  // Reply 0 here is the cancel_scan one, sent on the caller's own thread.
  EXPECT_EQ(replies.thread(0), std::this_thread::get_id()) << "synchronous commands reply on the caller";
}

TEST_F(Commands, TrashRoundTripThroughTheTable) {
  // The quote in the name checks escaping both in the arguments and in the trash listing.
  const fs::path a = t.dir / "photos" / "a\"b.jpg";
  testing::write_file(a, "AAAA");
  t.state.lock()->records = {testing::photo_record(a)};
  std::string args;
  json::Writer w(args);
  w.begin_object();
  w.key("paths");
  w.begin_array();
  w.string(a.string());
  w.end_array();
  w.end_object();
  const Reply moved = call("trash_photos", args);
  ASSERT_TRUE(moved) << moved.error();
  // The reply must open with {"batch_id":", 13 characters, so the id begins at offset 13 and runs
  // to the next quote.
  ASSERT_EQ(moved->rfind("{\"batch_id\":\"", 0), 0u) << *moved;
  const std::string id = moved->substr(13, moved->find('"', 13) - 13);
  EXPECT_EQ(*moved, "{\"batch_id\":\"" + id + "\",\"count\":1}");
  EXPECT_FALSE(fs::exists(a));

  const Reply listed = call("list_trash", "{}");
  ASSERT_TRUE(listed);
  // The listing carries the original path, the name with its quote escaped, and the file's
  // four-byte size.
  EXPECT_NE(listed->find("\"original\":\"" + a.parent_path().string() + "/a\\\"b.jpg\",\"name\":\"a\\\"b.jpg\",\"size\":4"),
            std::string::npos)
      << *listed;

  // An id holding .. and a backslash is refused before any file is touched.
  EXPECT_EQ(call("undo_trash", R"({"batchId":"..\\x"})"), std::unexpected(std::string("invalid batch id")));
  EXPECT_EQ(call("undo_trash", "{\"batchId\":\"" + id + "\"}"), "1");
  EXPECT_TRUE(fs::exists(a));
  // After undo the photo is back on disk and the records still hold one entry for it.
  EXPECT_EQ(t.state.lock()->records.size(), 1u);
}

TEST_F(Commands, AMoveCarriesItsCardsAlongAfterItsReply) {
  const fs::path a = t.dir / "photos" / "a.jpg";
  testing::write_file(a, "AAAA");
  // A card already made for the photo before the move.
  const std::string variant = card_variant(card_box(2));
  const fs::path card = *t.folders.local / "previews" / preview_file_name(a, variant);
  testing::write_file(card, "card");
  const Reply moved = call("trash_photos", "{\"paths\":[" + json::string_literal(a.string()) + "]}");
  ASSERT_TRUE(moved) << moved.error();
  const std::string id = moved->substr(13, moved->find('"', 13) - 13);
  // The moved file lives in the batch folder as its index joined to its name, and its card is made
  // for that new path.
  const fs::path stored = t.trash() / id / "0_a.jpg";
  const fs::path linked = *t.folders.local / "previews" / preview_file_name(stored, variant);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The card link comes after the reply, so the test polls every 2 ms for up to 20 seconds.
  while (!fs::exists(linked) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(testing::read_file(linked), "card");
  EXPECT_EQ(call("undo_trash", "{\"batchId\":\"" + id + "\"}"), "1");
  // Undo leaves the original card in place.
  EXPECT_EQ(testing::read_file(card), "card");
}

TEST_F(Commands, AsynchronousCommandsReplyFromAnotherThread) {
  // The path comes back as a JSON string with its backslash still escaped, and the reply comes
  // from another thread.
  EXPECT_EQ(call("detail_preview", R"({"path":"/photos/x\\y.jpg"})"), R"("/photos/x\\y.jpg")");
  EXPECT_NE(replies.thread(0), std::this_thread::get_id());
  // A download with nothing to fetch replies 0 and leaves Cancel as it was.
  t.cancel.store(true);
  // A download with nothing to fetch replies 0 and does not reset Cancel.
  EXPECT_EQ(call("download_offline", "{}"), "0");
  EXPECT_TRUE(t.cancel.load());
  EXPECT_NE(replies.thread(1), std::this_thread::get_id());
}

// Holds a scan at its first event that `hold_at` picks (by default its first
// event) until the test lets it go; events before that one pass.
class GateEmitter : public Emitter {
 public:
  using Pick = std::function<bool(std::string_view event, const std::string& payload)>;
  // The default pick accepts every event, so the scan is held at its first one.
  explicit GateEmitter(Pick hold_at = [](std::string_view, const std::string&) { return true; })
      : hold_at_(std::move(hold_at)) {}

  // Every event is recorded; only the first one the pick accepts holds the emitting thread, and
  // later ones pass while the gate is open.
  void emit(std::string_view event, std::string payload) override {
    std::unique_lock lock(mutex_);
    events_.push_back(std::string(event) + " " + payload);
    if (reached_ || !hold_at_(event, payload)) return;
    reached_ = true;
    changed_.notify_all();
    // The scan's thread waits here until open(), sharing one condition variable with wait_reached.
    changed_.wait(lock, [&] { return open_; });
  }
  void wait_reached() {
    std::unique_lock lock(mutex_);
    ASSERT_TRUE(changed_.wait_for(lock, std::chrono::seconds(20), [&] { return reached_; }));
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  std::vector<std::string> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  Pick hold_at_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> events_;
  bool reached_ = false, open_ = false;
};

TEST_F(Commands, ScanFolderRepliesWhenItsBodyEndsAndOthersDoNotWait) {
  const fs::path folder = t.dir / "photos";
  fs::create_directories(folder);
  GateEmitter gate;
  CommandContext scan_ctx{AppHandle{t.state, t.cancel, t.folders, gate, t.attributes}, ctx.post_to_main};
  // The scan stores false in Cancel when it starts, so this earlier request is lost.
  t.cancel.store(true);  // a stop asked before the scan starts is forgotten
  Replies scan_reply;
  ASSERT_TRUE(command_handler(scan_ctx, "scan_folder", "{\"path\":" + json::string_literal(folder.string()) + "}",
                              scan_reply.fn()));
  gate.wait_reached();
  // By the time the scan is held, it has already reset Cancel.
  EXPECT_FALSE(t.cancel.load());
  // The scan stands at its "scan-skipped" event; these are answered meanwhile.
  EXPECT_EQ(call("list_trash", "{}"), "[]");
  EXPECT_TRUE(call("regroup", R"({"threshold":6})"));
  EXPECT_EQ(call("cancel_scan", "{}"), "null");
  // The scan is still held, so it has not replied.
  EXPECT_EQ(scan_reply.count(), 0u);
  gate.open();
  // The cancel asked during the hold ends the scan with "cancelled" once it goes on.
  EXPECT_EQ(scan_reply.wait_one(), std::unexpected(std::string("cancelled")));
  // Only the held event was sent; the scan stopped before any phase event.
  EXPECT_EQ(gate.events(), (std::vector<std::string>{"scan-skipped 0"}));
}

TEST_F(Commands, BlockingCommandsStartAtOnce) {
  // More scans held at once than there are cores, and a quick command after them.
  constexpr int kHeld = 9;
  std::vector<std::unique_ptr<GateEmitter>> gates;
  std::vector<std::unique_ptr<Replies>> held;
  std::vector<CommandContext> contexts;
  contexts.reserve(kHeld);
  for (int i = 0; i < kHeld; ++i) {
    const fs::path folder = t.dir / ("held" + std::to_string(i));
    fs::create_directories(folder);
    gates.push_back(std::make_unique<GateEmitter>());
    held.push_back(std::make_unique<Replies>());
    contexts.push_back({AppHandle{t.state, t.cancel, t.folders, *gates.back(), t.attributes}, ctx.post_to_main});
    ASSERT_TRUE(command_handler(contexts.back(), "scan_folder", "{\"path\":" + json::string_literal(folder.string()) + "}",
                                held.back()->fn()));
  }
  for (auto& g : gates) g->wait_reached();
  EXPECT_EQ(shown(call("detail_preview", R"({"path":"/photos/quick.jpg"})")), R"(value "/photos/quick.jpg")");
  // Nine scans stand held at once and the quick preview is still answered, so held scans do not
  // stop other commands from running.
  for (auto& h : held) EXPECT_EQ(h->count(), 0u);
  for (auto& g : gates) g->open();
  // Each start supersedes the ones before it: only the last one completes.
  for (int i = 0; i < kHeld; ++i) {
    // Every scan but the last was superseded; the last, over an empty folder, counts 0 photos.
    EXPECT_EQ(shown(held[i]->wait_one()), i + 1 < kHeld ? "error cancelled" : "value 0") << i;
  }
}

TEST_F(Commands, ScanFolderOfAnEmptyFolderAndOfAFile) {
  const fs::path folder = t.dir / "empty";
  fs::create_directories(folder);
  t.cancel.store(true);
  EXPECT_EQ(call("scan_folder", "{\"path\":" + json::string_literal(folder.string()) + "}"), "0");
  // A scan that runs to its end leaves Cancel false.
  EXPECT_FALSE(t.cancel.load());
  EXPECT_EQ(t.emitter.events().size(), 3u);  // scan-skipped, then the first event of each phase
  testing::write_file(folder / "file.jpg", "x");
  EXPECT_EQ(call("scan_folder", "{\"path\":" + json::string_literal((folder / "file.jpg").string()) + "}"),
            std::unexpected(std::string("not a directory")));
}

// Where the older of two scans stands while the newer one runs: before it
// publishes its placeholders, before its phase 2, after its last photo (before
// its cache and records).
bool at_skipped(std::string_view event, const std::string&) { return event == "scan-skipped"; }
// The first phase 2 event, whose done count is 0.
bool at_phase2_start(std::string_view, const std::string& payload) {
  return payload.find("\"done\":0,") != std::string::npos && payload.ends_with("\"phase\":2}");
}
// The event after the second of two photos in phase 2, before the cache and records are written.
bool at_last_photo(std::string_view, const std::string& payload) { return payload == R"({"done":2,"total":2,"phase":2})"; }

TEST_F(Commands, AnOlderScanNeverOverwritesANewerOne) {
  struct Case { const char* name; GateEmitter::Pick hold_at; bool stop_first; };
  // Each hold point is tried both with and without a cancel_scan before the newer scan starts.
  const Case cases[] = {
      {"at scan-skipped", at_skipped, true},         {"at scan-skipped", at_skipped, false},
      {"at phase 2", at_phase2_start, true},         {"at phase 2", at_phase2_start, false},
      {"after the last photo", at_last_photo, true}, {"after the last photo", at_last_photo, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.stop_first ? ", stopped first" : ""));
    // Each case gets a fresh folder, so its cache file and records start empty.
    const fs::path folder = t.dir / ("photos" + std::to_string(n++));
    const std::string scan_args = "{\"path\":" + json::string_literal(folder.string()) + "}";
    testing::write_file(folder / "a.jpg", "aaaa");
    testing::write_file(folder / "b.jpg", "bbbbbb");
    testing::write_file(folder / "c.jpg", "c");
    t.attributes.mark(folder / "c.jpg", kAttrOffline);
    // e.jpg is marked before it exists, so once the newer scan's change writes it, it is an
    // offline placeholder.
    t.attributes.mark(folder / "e.jpg", kAttrOffline);

    GateEmitter older(c.hold_at);
    CommandContext older_ctx{AppHandle{t.state, t.cancel, t.folders, older, t.attributes}, ctx.post_to_main};
    Replies older_reply;
    ASSERT_TRUE(command_handler(older_ctx, "scan_folder", scan_args, older_reply.fn()));
    older.wait_reached();
    const std::vector<std::string> older_events = older.events();

    // The folder changes, and a newer scan of it runs to its end.
    if (c.stop_first) {
      EXPECT_EQ(call("cancel_scan", "{}"), "null");
    }
    // The newer scan sees b.jpg and d.jpg as photos and e.jpg as offline; its reply 2 is that
    // photo count.
    fs::remove(folder / "a.jpg");
    fs::remove(folder / "c.jpg");
    testing::write_file(folder / "d.jpg", "ddddddddd");
    testing::write_file(folder / "e.jpg", "e");
    ASSERT_EQ(shown(call("scan_folder", scan_args)), "value 2");

    // The cache file named by the digest of the folder text, where both scans would write.
    const fs::path cache = *t.folders.local / "scans" / (text_sha256(folder.string()) + ".json");
    auto published = [&] {
      auto s = t.state.lock();
      std::vector<std::string> paths;
      for (const auto& r : s->records) paths.push_back(fs::path(r.photo.path).filename().string());
      std::sort(paths.begin(), paths.end());
      return std::make_pair(paths, s->offline);
    };
    const auto newer = published();
    ASSERT_EQ(newer.first, (std::vector<std::string>{"b.jpg", "d.jpg"}));
    ASSERT_EQ(newer.second, (std::vector<std::string>{(folder / "e.jpg").string()}));
    const std::string newer_cache = testing::read_file(cache);
    ASSERT_EQ(load_scan_cache(cache).count((folder / "d.jpg").string()), 1u);

    // Released after the newer scan has finished, the older one must reply cancelled and change
    // neither the records, the offline list nor the cache.
    older.open();
    EXPECT_EQ(shown(older_reply.wait_one()), "error cancelled");
    EXPECT_EQ(published(), newer);
    EXPECT_EQ(testing::read_file(cache), newer_cache);
    // It stopped where it stood: no event, no file analysed after the hold.
    EXPECT_EQ(older.events(), older_events);
    // Only .json entries may remain in the scans folder, so no staged cache from the older scan is
    // left over.
    for (const auto& e : fs::directory_iterator(cache.parent_path()))
      EXPECT_EQ(e.path().extension(), ".json") << "a left-over staged cache: " << e.path();
  }
}

}  // namespace
}  // namespace tavrek
