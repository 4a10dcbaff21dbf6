// The modes of tavrek-bench. Each mode lives in its own file and registers
// itself with TAVREK_BENCH_MODE, so adding a mode touches no other file:
//
//   int my_mode(const std::vector<std::string>& args);   // args after the mode name
//   TAVREK_BENCH_MODE("mine", "mine FOLDER [--flag N]", my_mode);
//
// A mode prints one JSON object per line on standard output and returns the
// process exit status; errors go to standard error.
#pragma once

#include <string>
#include <vector>

namespace tavrek::bench {

using ModeFn = int (*)(const std::vector<std::string>& args);

struct ModeRegistrar {
  ModeRegistrar(const char* name, const char* usage, ModeFn fn);
};

}  // namespace tavrek::bench

#define TAVREK_BENCH_CONCAT_(a, b) a##b
#define TAVREK_BENCH_CONCAT(a, b) TAVREK_BENCH_CONCAT_(a, b)
#define TAVREK_BENCH_MODE(name, usage, fn) \
  static const ::tavrek::bench::ModeRegistrar TAVREK_BENCH_CONCAT(bench_mode_, __LINE__)(name, usage, fn)
