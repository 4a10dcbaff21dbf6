// The real shell and page with a stand-in command layer, for measuring the
// bridge itself: "echo" replies with its arguments (after `delay_ms`, from
// another thread, when given), "regroup" with a result of `count` synthetic
// photos (100,000 by default), made once and kept, so the timing covers
// delivery and parsing in the page, not grouping.
#include <chrono>
#include <map>
#include <string>
#include <thread>

#include "json/json_reader.h"
#include "json/json_writer.h"
#include "lib/app_runner.h"
#include "records/records.h"

namespace {

std::uint64_t number_arg(std::string_view args, std::string_view name, std::uint64_t fallback) {
  tavrek::json::Reader r(args);
  std::uint64_t count = fallback;
  if (!r.begin_object()) return count;
  while (true) {
    auto key = r.next_key();
    if (!key || !*key) break;
    if (**key == name && r.peek() == tavrek::json::Kind::Number) {
      if (auto n = r.read_u64()) count = *n;
    } else if (!r.skip_value()) {
      break;
    }
  }
  return count;
}

// A result shaped like the real one: photos in folders, one group per pair.
std::string synthetic_result(std::uint64_t count) {
  std::string out;
  tavrek::json::Writer w(out);
  w.begin_object();
  w.key("photos");
  w.begin_array();
  for (std::uint64_t i = 0; i < count; ++i) {
    tavrek::Photo p;
    p.name = "IMG_" + std::to_string(100000 + i) + ".JPG";
    p.path = "/home/someone/Pictures/Trip " + std::to_string(2000 + i % 25) + "/" + p.name;
    p.size = 2000000 + (i * 7919) % 5000000;
    p.width = 4032;
    p.height = 3024;
    p.taken = 1500000000 + static_cast<std::int64_t>(i) * 61;
    p.blur = 100.0 + static_cast<double>((i * 37) % 4000) / 7.0;
    p.preview = p.path;
    tavrek::serialize_photo(p, w);
  }
  w.end_array();
  w.key("groups");
  w.begin_array();
  for (std::uint64_t i = 0; i + 1 < count; i += 2) {
    w.begin_object();
    w.key("indices");
    w.begin_array();
    w.u64(i);
    w.u64(i + 1);
    w.end_array();
    w.key("suggested");
    w.u64(0);
    w.key("kind");
    w.string(i % 4 ? "similar" : "exact");
    w.key("similarity");
    w.u64(i % 4 ? 92 : 100);
    w.end_object();
  }
  w.end_array();
  w.key("reclaimable_bytes");
  w.u64(count * 1000000);
  w.key("total_files");
  w.u64(count);
  w.end_object();
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  tavrek::run_app(argc, argv, [](tavrek::AppServices&) -> tavrek::CommandFn {
    auto results = std::make_shared<std::map<std::uint64_t, std::string>>();
    return [results](std::string_view name, std::string_view args, tavrek::ReplyFn reply) {
      if (name == "echo") {
        if (std::uint64_t delay = number_arg(args, "delay_ms", 0)) {
          std::thread([delay, text = std::string(args), reply] {
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            reply(text);
          }).detach();
        } else {
          reply(std::string(args));
        }
        return true;
      }
      if (name == "regroup") {
        std::uint64_t count = number_arg(args, "count", 100000);
        auto it = results->find(count);
        if (it == results->end()) it = results->emplace(count, synthetic_result(count)).first;
        reply(it->second);
        return true;
      }
      return false;
    };
  });
}
