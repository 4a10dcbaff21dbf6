// tavrek-bench MODE ARGS...: runs one benchmark mode (see bench_mode.h).
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench_mode.h"
#include "image/image_libraries.h"
#include "platform/allocator_setup.h"

namespace tavrek::bench {
namespace {

struct Mode {
  const char* usage;
  ModeFn fn;
};

// Filled by the modes' static registrars before main runs; a function-local
// table so that it exists whichever registrar runs first.
std::map<std::string, Mode>& modes() {
  static std::map<std::string, Mode> table;
  return table;
}

}  // namespace

ModeRegistrar::ModeRegistrar(const char* name, const char* usage, ModeFn fn) { modes()[name] = Mode{usage, fn}; }

int run_mode(int argc, char** argv) {
  const auto it = argc >= 2 ? modes().find(argv[1]) : modes().end();
  if (it == modes().end()) {
    std::fprintf(stderr, "usage: tavrek-bench MODE ...\n");
    for (const auto& [name, mode] : modes()) std::fprintf(stderr, "  tavrek-bench %s\n", mode.usage);
    return 2;
  }
  return it->second.fn(std::vector<std::string>(argv + 2, argv + argc));
}

}  // namespace tavrek::bench

int main(int argc, char** argv) {
  tavrek::restart_with_huge_page_malloc(argv);
  // Every mode may scan or decode; set the image libraries up before any thread starts.
  tavrek::limit_allocator_retention();
  tavrek::init_image_libraries();
  return tavrek::bench::run_mode(argc, argv);
}
