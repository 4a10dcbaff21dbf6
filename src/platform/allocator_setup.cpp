#include "platform/allocator_setup.h"

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace tavrek {
namespace {

constexpr char kTunables[] = "GLIBC_TUNABLES";
constexpr std::string_view kHugePages = "glibc.malloc.hugetlb";
// Holds GLIBC_TUNABLES as it was before the restart: "-" when it was unset,
// otherwise "=" and its value. Its presence also marks the restarted process.
constexpr char kBefore[] = "TAVREK_GLIBC_TUNABLES_BEFORE";

void put_back_tunables(const char* before) {
  if (before[0] == '=') {
    setenv(kTunables, before + 1, 1);
  } else {
    unsetenv(kTunables);
  }
  unsetenv(kBefore);
}

}  // namespace

void limit_allocator_retention() {
  mallopt(M_MMAP_THRESHOLD, 4 << 20);
  // Fixing the threshold also fixes the trim threshold at its 128 KiB default,
  // and every free at the top of a heap would then hand pages back only to
  // fault them in again at the next allocation.
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

std::optional<std::string> tunables_with_huge_pages(const char* current) {
  const std::string_view now = current ? current : "";
  for (std::size_t start = 0; start <= now.size();) {
    const std::size_t end = std::min(now.find(':', start), now.size());
    const std::string_view item = now.substr(start, end - start);
    if (item.substr(0, item.find('=')) == kHugePages) return std::nullopt;
    start = end + 1;
  }
  std::string value(now);
  if (!value.empty()) value += ':';
  value.append(kHugePages).append("=1");
  return value;
}

void restart_with_huge_page_malloc(char** argv) {
  if (const char* before = std::getenv(kBefore)) {
    // Copied first: put_back_tunables removes the variable it points into.
    const std::string saved(before);
    put_back_tunables(saved.c_str());
    return;
  }
  const char* current = std::getenv(kTunables);
  const auto value = tunables_with_huge_pages(current);
  if (!value) return;
  const std::string before = current ? std::string("=") + current : std::string("-");
  setenv(kBefore, before.c_str(), 1);
  setenv(kTunables, value->c_str(), 1);
  execv("/proc/self/exe", argv);
  put_back_tunables(before.c_str());
}

}  // namespace tavrek
