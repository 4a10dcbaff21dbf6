// Small helpers the bench modes share: timing, medians, peak memory and the
// options of a command line.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tavrek::bench {

// Seconds since an arbitrary start, from a monotonic clock.
inline double now_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double median(std::vector<double> v);

// The process's peak resident set so far, in MiB.
double peak_rss_mb();

// Prints "usage: tavrek-bench <usage>" with the problem found, if any, to standard
// error and gives the exit status of a usage error.
int usage_error(const char* usage, const std::string& problem);

// Command-line arguments: positional values and "--name value" options.
class Args {
 public:
  explicit Args(const std::vector<std::string>& args);
  // The value of --name; none when absent.
  std::optional<std::string> option(const std::string& name) const;
  // --name as a non-negative integer, `fallback` when absent; none when malformed.
  std::optional<unsigned long> count(const std::string& name, unsigned long fallback) const;
  const std::vector<std::string>& positional() const { return positional_; }
  // Text of the first problem found (an unknown option, a missing value), or empty.
  std::string check(const std::vector<std::string>& known) const;

 private:
  std::vector<std::string> positional_;
  std::vector<std::pair<std::string, std::optional<std::string>>> options_;
};

}  // namespace tavrek::bench
