#include "platform/instance_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include "support/temp_dir.h"

extern char** environ;

namespace tavrek {
namespace {

using State = InstanceLock::State;

TEST(InstanceLock, OneHolderPerFolderUntilItLetsGo) {
  testing::TempDir dir;
  const auto folder = dir.path() / "data" / "com.quelvane.tavrek";
  InstanceLock first = claim_instance_lock(folder);
  ASSERT_EQ(first.state, State::held);
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  // A second open of the file is a second claimant, in this process as in another.
  EXPECT_EQ(claim_instance_lock(folder).state, State::busy);
  EXPECT_EQ(claim_instance_lock(dir.path() / "other").state, State::held);
  first.fd.reset();
  EXPECT_EQ(claim_instance_lock(folder).state, State::held);
}

TEST(InstanceLock, AChildProcessDoesNotKeepTheFolder) {
  testing::TempDir dir;
  InstanceLock lock = claim_instance_lock(dir.path());
  ASSERT_EQ(lock.state, State::held);
  // The program starts helpers (the web view's processes, the cloud fetch) that
  // may outlive it; one that inherited the lock would keep every later start out.
  pid_t child;
  char sleep_name[] = "sleep";
  char forever[] = "1000";
  char* argv[] = {sleep_name, forever, nullptr};
  ASSERT_EQ(::posix_spawnp(&child, "sleep", nullptr, nullptr, argv, environ), 0);
  lock.fd.reset();
  EXPECT_EQ(claim_instance_lock(dir.path()).state, State::held);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
}

TEST(InstanceLock, AFolderThatCannotBeMadeLeavesNothingToHold) {
  testing::TempDir dir;
  testing::write_file(dir.path() / "file", "x");
  EXPECT_EQ(claim_instance_lock(dir.path() / "file" / "data").state, State::unavailable);
}

}  // namespace
}  // namespace tavrek
