// tavrek-bench commands: the window's command handler driven from standard input.
// Each input line is {"cmd":NAME,"args":{...}}; each event becomes the output line
// {"event":NAME,"payload":...} and each reply {"cmd":NAME,"ok":VALUE} or
// {"cmd":NAME,"err":TEXT}, in the order they happen, one flushed line each (a
// process killed midway leaves whole lines). Synchronous commands run on this
// thread in input order; at the end of input it waits for the asynchronous
// replies. The application folders come from the environment, file attributes
// from the system reader.
#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>

#include "bench_mode.h"
#include "commands/command_handler.h"
#include "json/json_reader.h"
#include "json/json_writer.h"

namespace tavrek::bench {
namespace {

class LineOut {
 public:
  void write(const std::string& line) {
    std::lock_guard lock(mutex_);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }

 private:
  std::mutex mutex_;
};

class PrintingEmitter : public Emitter {
 public:
  explicit PrintingEmitter(LineOut& out) : out_(out) {}
  void emit(std::string_view event, std::string payload) override {
    std::string line;
    json::Writer w(line);
    w.begin_object();
    w.key("event"); w.string(event);
    w.key("payload"); w.raw(payload);
    w.end_object();
    out_.write(line);
  }

 private:
  LineOut& out_;
};

// Replies not yet sent, so that the end of input can wait for them.
class Pending {
 public:
  void add() {
    std::lock_guard lock(mutex_);
    ++count_;
  }
  void done() {
    std::lock_guard lock(mutex_);
    --count_;
    idle_.notify_all();
  }
  void wait_idle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [&] { return count_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable idle_;
  std::size_t count_ = 0;
};

std::string reply_line(const std::string& cmd, const std::expected<std::string, std::string>& r) {
  std::string line;
  json::Writer w(line);
  w.begin_object();
  w.key("cmd"); w.string(cmd);
  if (r) {
    w.key("ok"); w.raw(*r);
  } else {
    w.key("err"); w.string(r.error());
  }
  w.end_object();
  return line;
}

// The command name and the JSON text of its arguments ("{}" when absent).
json::Result<std::pair<std::string, std::string>> parse_line(std::string_view line) {
  json::Reader r(line);
  if (auto b = r.begin_object(); !b) return std::unexpected(b.error());
  std::optional<std::string> cmd;
  std::string args = "{}";
  while (true) {
    auto key = r.next_key();
    if (!key) return std::unexpected(key.error());
    if (!*key) break;
    if (**key == "cmd") {
      auto s = r.read_string();
      if (!s) return std::unexpected(s.error());
      cmd = std::move(*s);
    } else if (**key == "args") {
      r.peek();
      const std::size_t start = r.position();
      if (auto s = r.skip_value(); !s) return std::unexpected(s.error());
      args = std::string(line.substr(start, r.position() - start));
    } else if (auto s = r.skip_value(); !s) {
      return std::unexpected(s.error());
    }
  }
  if (auto f = r.finish(); !f) return std::unexpected(f.error());
  if (!cmd) return std::unexpected(std::string("missing field `cmd`"));
  return std::pair{std::move(*cmd), std::move(args)};
}

int commands_mode(const std::vector<std::string>& argv) {
  if (!argv.empty()) {
    std::fprintf(stderr, "usage: tavrek-bench commands < LINES\n");
    return 2;
  }
  LineOut out;
  PrintingEmitter emitter(out);
  ScanState state;
  Cancel cancel;
  CommandContext ctx{AppHandle{state, cancel, resolve_app_folders(), emitter, system_attribute_reader()},
                     [](std::function<void()> job) { job(); }};
  Pending pending;
  std::string line;
  int status = 0;
  while (std::getline(std::cin, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    auto parsed = parse_line(line);
    if (!parsed) {
      std::fprintf(stderr, "tavrek-bench commands: bad input line: %s\n", parsed.error().c_str());
      status = 1;
      continue;
    }
    const auto& [cmd, args] = *parsed;
    pending.add();
    const bool handled = command_handler(ctx, cmd, args, [&out, &pending, cmd](std::expected<std::string, std::string> r) {
      out.write(reply_line(cmd, r));
      pending.done();
    });
    if (!handled) {
      out.write(reply_line(cmd, std::unexpected(command_not_found_text(cmd))));
      pending.done();
    }
  }
  pending.wait_idle();
  return status;
}

TAVREK_BENCH_MODE("commands", "commands < LINES", commands_mode);

}  // namespace
}  // namespace tavrek::bench
