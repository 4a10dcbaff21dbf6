/*
 * Tests the startup thread that builds the application's configuration. run_on_startup_thread runs
 * a function on a thread with a given stack size and returns a creation error code when that
 * thread cannot start. build_config_on_startup_thread builds the configuration there, and it ends
 * the process with status 101 and a message if the thread cannot start or the build fails or
 * throws. The last test runs the built programs with no display and expects the same kind of stop.
 */
#include "lib/startup.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "shell/test_paths.h"

namespace tavrek {
namespace {

TEST(StartupThread, HasItsStackAndName) {
  std::size_t stack = 0;
  char name[32] = {};
  bool ran = false;
  auto r = run_on_startup_thread(kStartupStackSize, [&] {
    pthread_attr_t attr;
    // An ASSERT inside the lambda returns only from the lambda. ran then stays false, which the
    // EXPECT after it catches.
    ASSERT_EQ(pthread_getattr_np(pthread_self(), &attr), 0);
    ASSERT_EQ(pthread_attr_getstacksize(&attr, &stack), 0);
    pthread_attr_destroy(&attr);
    pthread_getname_np(pthread_self(), name, sizeof name);
    ran = true;
  });
  ASSERT_TRUE(r);
  EXPECT_TRUE(ran);
  // The stack may be rounded up, so only a lower bound on the asked size is checked.
  EXPECT_GE(stack, kStartupStackSize);
  EXPECT_EQ(kStartupStackSize, 8u * 1024 * 1024);
  // Linux limits thread names to 16 bytes including the terminator, and "tavrek-config" fits
  // within that.
  EXPECT_STREQ(name, "tavrek-config");
}

TEST(StartupThread, CreationFailureIsReported) {
  // No machine gives a thread a stack of a quarter of the address space.
  auto r = run_on_startup_thread(std::size_t(1) << 45, [] {});
  ASSERT_FALSE(r);
  EXPECT_NE(r.error(), 0);
}

TEST(StartupThread, BuildsTheConfiguration) {
  AppConfig c = build_config_on_startup_thread(build_app_config);
  EXPECT_EQ(c.product_name, "tavrek");
  EXPECT_EQ(c.version.minor, 2u);
}

using StartupDeathTest = ::testing::Test;

TEST(StartupDeathTest, ThreadThatCannotStartIsFatal) {
  // A death test runs the call in a child process, and the regex must match what that child writes
  // to stderr.
  EXPECT_EXIT(build_config_on_startup_thread(build_app_config, std::size_t(1) << 45),
              ::testing::ExitedWithCode(101), "unable to create thread with 8MiB stack: .+");
}

TEST(StartupDeathTest, FailingBuildEndsWithStatus101) {
  // An error result and a thrown exception both end the same way, with their message after "failed
  // during creation: ".
  EXPECT_EXIT(build_config_on_startup_thread([]() -> std::expected<AppConfig, std::string> {
                return std::unexpected("invalid version \"x\"");
              }),
              ::testing::ExitedWithCode(101), "failed during creation: invalid version");
  EXPECT_EXIT(build_config_on_startup_thread([]() -> std::expected<AppConfig, std::string> {
                throw std::runtime_error("boom");
              }),
              ::testing::ExitedWithCode(101), "failed during creation: boom");
}

TEST(StartupDeathTest, FatalStopWritesItsMessage) {
  // The regex is anchored at both ends, so the message must be written followed by one newline and
  // nothing else.
  EXPECT_EXIT(fatal_stop("running the application failed: x"), ::testing::ExitedWithCode(101),
              "^running the application failed: x\n$");
}

// The whole program without a display: GTK cannot start, so the shell cannot
// run the application.
TEST(Startup, NoDisplayIsAFatalStop) {
  for (const char* program : {"tavrek", "tavrek-shell-bench"}) {
    std::string path = (testing::build_dir() / program).string();
    ASSERT_EQ(::access(path.c_str(), X_OK), 0) << path;
    // Both display variables are unset and GDK is forced to X11, so GTK has no display to open.
    // HOME and XDG_DATA_HOME point at a path that does not exist.
    std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY HOME=/nonexistent XDG_DATA_HOME=/nonexistent GDK_BACKEND=x11 '" +
                      path + "' 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[512];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    // pclose returns the wait status, which WIFEXITED and WEXITSTATUS decode. The 2>&1 above
    // brings stderr into out.
    int status = ::pclose(p);
    ASSERT_TRUE(WIFEXITED(status)) << program;
    EXPECT_EQ(WEXITSTATUS(status), 101) << program;
    EXPECT_NE(out.find("running the application failed: cannot open display"), std::string::npos) << out;
  }
}

}  // namespace
}  // namespace tavrek
