/*
 * Checks that prefer_cpu_painting sets WEBKIT_SKIA_ENABLE_CPU_RENDERING to "1" only when it is
 * unset, leaving any value already there, even an empty one.
 */
#include "shell/web_rendering.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace tavrek {
namespace {

constexpr const char* kVariable = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";

TEST(WebRendering, PaintsWithTheCpuUnlessTheUserChoseOtherwise) {
  struct Case {
    std::optional<std::string> before;
    std::string after;
  };
  const Case cases[] = {{std::nullopt, "1"}, {"0", "0"}, {"", ""}, {"1", "1"}};
  for (const Case& c : cases) {
    if (c.before)
      ::setenv(kVariable, c.before->c_str(), 1);
    else
      ::unsetenv(kVariable);
    prefer_cpu_painting();
    const char* now = std::getenv(kVariable);
    // An empty value still counts as set, so it must survive unchanged.
    ASSERT_NE(now, nullptr) << c.before.value_or("(unset)");
    EXPECT_EQ(now, c.after) << c.before.value_or("(unset)");
  }
  ::unsetenv(kVariable);
}

}  // namespace
}  // namespace tavrek
