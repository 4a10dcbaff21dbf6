// Runs a piece of a test as an ordinary user, so that file permissions hold:
// the tests run as root, for whom nothing is unreadable. The body runs in a
// forked child that drops to uid/gid 65534 (nobody) when the test runs as root;
// it returns text, which comes back to the parent through a pipe. Folders the
// child must reach need to be open to others (see `open_to_others`).
#pragma once

#include <sys/wait.h>
#include <grp.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace tavrek::testing {

// Runs `body` in a forked child after `prepare` (in the child) succeeded; the
// body's text comes back through a pipe. None when `prepare` failed or the child
// did not end well. The building block for tests that need a process of their
// own: other rights, another mount namespace.
inline std::optional<std::string> run_in_child(const std::function<bool()>& prepare,
                                               const std::function<std::string()>& body) {
  int fds[2];
  if (::pipe(fds) != 0) return std::nullopt;
  const pid_t pid = ::fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    ::close(fds[0]);
    if (!prepare()) ::_exit(3);
    const std::string out = body();
    std::size_t done = 0;
    while (done < out.size()) {
      const ssize_t n = ::write(fds[1], out.data() + done, out.size() - done);
      if (n <= 0) ::_exit(4);
      done += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return out;
}

// The body's text, or none when the child could not drop its rights or failed.
inline std::optional<std::string> run_unprivileged(const std::function<std::string()>& body) {
  return run_in_child(
      [] { return ::getuid() != 0 || (::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0); },
      body);
}

// Lets every user enter `dir` and each folder above it up to `top`.
inline void open_to_others(const std::filesystem::path& top, const std::filesystem::path& dir) {
  using std::filesystem::perms;
  for (auto p = dir;; p = p.parent_path()) {
    std::filesystem::permissions(p, perms::others_exec | perms::others_read | perms::group_exec |
                                        perms::group_read, std::filesystem::perm_options::add);
    if (p == top || p == p.parent_path()) break;
  }
}

}  // namespace tavrek::testing
