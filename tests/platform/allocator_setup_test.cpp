/*
 * Checks tunables_with_huge_pages, which takes the current tunables text in glibc's
 * colon-separated form (possibly null or empty) and returns it with glibc.malloc.hugetlb=1 added,
 * or nullopt when hugetlb is already chosen.
 */
#include "platform/allocator_setup.h"

#include <gtest/gtest.h>

namespace tavrek {
namespace {

TEST(TunablesWithHugePages, AddsTheSettingAndKeepsEveryOtherOne) {
  struct Case {
    const char* current;
    std::optional<std::string> expected;
  };
  // hugetlbx is a different name, so matching is on the whole tunable name, not on a prefix.
  const Case cases[] = {
      {nullptr, "glibc.malloc.hugetlb=1"},
      {"", "glibc.malloc.hugetlb=1"},
      {"glibc.malloc.arena_max=2", "glibc.malloc.arena_max=2:glibc.malloc.hugetlb=1"},
      {"glibc.malloc.hugetlbx=3", "glibc.malloc.hugetlbx=3:glibc.malloc.hugetlb=1"},
      // Chosen already, whatever the value: left as it is.
      {"glibc.malloc.hugetlb=0", std::nullopt},
      {"glibc.malloc.arena_max=2:glibc.malloc.hugetlb=2", std::nullopt},
      {"glibc.malloc.hugetlb", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tunables_with_huge_pages(c.current), c.expected) << (c.current ? c.current : "(unset)");
  }
}

}  // namespace
}  // namespace tavrek
