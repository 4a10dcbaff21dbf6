/*
 * Provides the helpers the bench modes share: medians, peak memory, usage errors and a
 * command-line parser whose constructor sorts the arguments once into positional values and
 * options, which option, count and check then scan.
 */
#include "bench_util.h"

#include <sys/resource.h>

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace tavrek::bench {

// Sorts a copy; empty gives 0, and an even count averages the middle two, e.g. {4,1,3,2} gives
// (2+3)/2 = 2.5.
double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

double peak_rss_mb() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB on Linux
}

int usage_error(const char* usage, const std::string& problem) {
  std::fprintf(stderr, "usage: tavrek-bench %s%s%s\n", usage, problem.empty() ? "" : ": ", problem.c_str());
  return 2;
}

Args::Args(const std::vector<std::string>& args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (!args[i].starts_with("--")) {
      positional_.push_back(args[i]);
      continue;
    }
    std::string name = args[i].substr(2);
    std::optional<std::string> value;
    // A following word starting with "--" is not taken as the value, so "--a --b" leaves --a
    // valueless, which check reports.
    if (i + 1 < args.size() && !args[i + 1].starts_with("--")) value = args[++i];
    options_.emplace_back(std::move(name), std::move(value));
  }
}

std::optional<std::string> Args::option(const std::string& name) const {
  for (const auto& [n, v] : options_) {
    // With a repeated option, the first occurrence wins.
    if (n == name) return v;
  }
  return std::nullopt;
}

std::optional<unsigned long> Args::count(const std::string& name, unsigned long fallback) const {
  const auto v = option(name);
  if (!v) return fallback;
  unsigned long n = 0;
  const auto r = std::from_chars(v->data(), v->data() + v->size(), n);
  // Rejects overflow and trailing text, e.g. "3x".
  if (r.ec != std::errc{} || r.ptr != v->data() + v->size()) return std::nullopt;
  return n;
}

std::string Args::check(const std::vector<std::string>& known) const {
  for (const auto& [n, v] : options_) {
    if (std::find(known.begin(), known.end(), n) == known.end()) return "unknown option --" + n;
    if (!v) return "option --" + n + " needs a value";
  }
  return {};
}

}  // namespace tavrek::bench
