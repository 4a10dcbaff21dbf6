// libFuzzer target for the JSON readers of records and of the scan cache.
//
// Any input must be read or refused without a crash, a sanitizer report or a
// hang. What is read must also survive the trip back: written by our writer and
// read again, it gives the same value, and writing that gives the same text.
//
// Build and run (clang 16 from scripts/setup, in a build folder of its own):
//   CC=clang-16 CXX=clang++-16 cmake -S . -B build-fuzz -G Ninja -DTAVREK_FUZZ=ON -DTAVREK_UI=OFF
//   cmake --build build-fuzz --target fuzz-json_records
//   mkdir -p /tmp/corpus && cp fuzz/corpus/json_records/* /tmp/corpus/
//   build-fuzz/fuzz-json_records -max_total_time=300 -max_len=4096 /tmp/corpus
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cache/scan_cache.h"
#include "records/records.h"

namespace {

using namespace tavrek;

void check(bool ok) {
  if (!ok) std::abort();
}

// What writing keeps of a record: a blur that is not finite is written as null.
Record as_written(Record r) {
  if (r.photo.blur && !std::isfinite(*r.photo.blur)) r.photo.blur.reset();
  return r;
}

void record_round_trip(std::string_view text) {
  json::Reader r(text);
  auto rec = visit_record(r);
  if (!rec || !r.finish()) return;
  std::string out;
  json::Writer w(out);
  serialize_record(*rec, w);
  json::Reader again(out);
  auto back = visit_record(again);
  check(back.has_value() && again.finish().has_value());
  check(*back == as_written(*rec));
  std::string out2;
  json::Writer w2(out2);
  serialize_record(*back, w2);
  check(out2 == out);
}

void cache_round_trip(std::string_view text) {
  auto cache = scan_cache_from_json(text);
  if (!cache) return;
  const std::string out = scan_cache_to_json(*cache);
  auto back = scan_cache_from_json(out);
  check(back.has_value());
  check(back->version == cache->version && back->files.size() == cache->files.size());
  for (const auto& [key, entry] : cache->files) {
    const auto it = back->files.find(key);
    check(it != back->files.end());
    check(it->second.mtime == entry.mtime && it->second.size == entry.size);
    check(it->second.record == as_written(entry.record));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  record_round_trip(text);
  cache_round_trip(text);
  return 0;
}
