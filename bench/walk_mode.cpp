// tavrek-bench walk TREE [--repeat K]: the photo walk of TREE against
// `find TREE -type f` on the same tree, each run K times (default 5) in turns;
// medians in seconds and their ratio.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>

#include "bench_mode.h"
#include "bench_util.h"
#include "json/json_writer.h"
#include "walk/photo_walk.h"

extern char** environ;

namespace tavrek::bench {
namespace {

constexpr const char* kUsage = "walk TREE [--repeat K]";

// Runs `find TREE -type f` with its output thrown away; false when it fails.
bool run_find(const std::string& tree) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::string find = "find", type = "-type", f = "f";
  std::string root = tree;
  char* argv[] = {find.data(), root.data(), type.data(), f.data(), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, "find", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int walk_mode(const std::vector<std::string>& argv) {
  const Args args(argv);
  const auto repeat = args.count("repeat", 5);
  if (const auto bad = args.check({"repeat"}); !bad.empty() || args.positional().size() != 1 || !repeat ||
                                               *repeat == 0) {
    return usage_error(kUsage, bad);
  }
  const std::string& tree = args.positional()[0];
  std::size_t files = 0;
  std::vector<double> ours, find;
  // One untimed run of each brings the folders into the cache.
  if (!run_find(tree)) {
    std::fprintf(stderr, "find failed on %s\n", tree.c_str());
    return 1;
  }
  for (unsigned long i = 0; i <= *repeat; ++i) {
    double t = now_seconds();
    std::vector<std::string> walked;
    PhotoWalk walk(tree);
    while (auto p = walk.next()) walked.push_back(std::move(*p));
    const double w = now_seconds() - t;
    files = walked.size();
    t = now_seconds();
    run_find(tree);
    const double fd = now_seconds() - t;
    if (i == 0) continue;
    ours.push_back(w);
    find.push_back(fd);
  }
  std::string out;
  json::Writer w(out);
  w.begin_object();
  w.key("photos"); w.u64(files);
  w.key("walk_seconds"); w.f64(median(ours));
  w.key("find_seconds"); w.f64(median(find));
  w.key("ratio"); w.f64(median(ours) / median(find));
  w.end_object();
  std::printf("%s\n", out.c_str());
  return 0;
}

}  // namespace

TAVREK_BENCH_MODE("walk", kUsage, walk_mode);

}  // namespace tavrek::bench
