// Helpers of the fault tests: a child process with its own mount namespace (for
// tmpfs mounts that vanish with it), running a program with standard input and
// collecting its output, and a census of numbered photos that tells whether any
// was lost, duplicated or left where the trash listing cannot reach it.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "json/json_writer.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"
#include "trash/trash_list.h"

namespace tavrek::testing {

inline bool enter_private_mount_namespace() {
  return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// Whether this machine lets a child enter a mount namespace of its own.
inline bool mount_namespaces_allowed() {
  return run_in_child(enter_private_mount_namespace, [] { return std::string("ok"); }) == "ok";
}

// Runs `body` in a forked child inside a new private mount namespace, so its
// mounts vanish with it; its text comes back, or none when the child failed.
inline std::optional<std::string> run_in_mount_namespace(const std::function<std::string()>& body) {
  return run_in_child(enter_private_mount_namespace, body);
}

// A tmpfs of `size` at `dir`; false when mounting is not allowed.
inline bool mount_tmpfs(const std::filesystem::path& dir, const std::string& size) {
  std::filesystem::create_directories(dir);
  return ::mount("tmpfs", dir.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
}

struct ProcessResult {
  int status = -1;  // as waitpid gives it
  std::string out;
};

// A program started with `input` on its standard input and `env` added to the
// environment (standard error inherited), running beside the test until
// `finish` collects its output.
class RunningProcess {
 public:
  RunningProcess(const std::vector<std::string>& argv, const std::string& input,
                 const std::vector<std::pair<std::string, std::string>>& env = {}) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::close(in[0]);
      ::close(in[1]);
      ::close(out[0]);
      ::close(out[1]);
      for (const auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
      std::vector<char*> args;
      for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      ::execvp(args[0], args.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    out_ = out[0];
    // The input is small: it fits the pipe, and a child that dies early must
    // not stop the writer.
    ::signal(SIGPIPE, SIG_IGN);
    for (std::size_t done = 0; done < input.size();) {
      const ssize_t n = ::write(in[1], input.data() + done, input.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::close(in[1]);
  }
  RunningProcess(const RunningProcess&) = delete;
  RunningProcess& operator=(const RunningProcess&) = delete;
  ~RunningProcess() { finish(); }

  // Whether the program has ended (its output may still wait in the pipe).
  bool ended() {
    if (pid_ > 0 && ::waitpid(pid_, &result_.status, WNOHANG) == pid_) pid_ = 0;
    return pid_ <= 0;
  }

  // Kills the program at once, wherever it is; `finish` still collects it.
  void kill() {
    if (pid_ > 0) ::kill(pid_, SIGKILL);
  }

  ProcessResult finish() {
    if (out_ >= 0) {
      char buf[4096];
      ssize_t n;
      while ((n = ::read(out_, buf, sizeof buf)) > 0) result_.out.append(buf, static_cast<std::size_t>(n));
      ::close(out_);
      out_ = -1;
    }
    if (pid_ > 0) ::waitpid(pid_, &result_.status, 0);
    pid_ = 0;
    return result_;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  ProcessResult result_;
};

// Runs `argv` to its end; see `RunningProcess`.
inline ProcessResult run_process(const std::vector<std::string>& argv, const std::string& input,
                                 const std::vector<std::pair<std::string, std::string>>& env = {}) {
  RunningProcess p(argv, input, env);
  return p.finish();
}

// One input line of `tavrek-bench commands`: `cmd` with the argument `paths`.
inline std::string command_line(std::string_view cmd, const std::vector<std::filesystem::path>& paths) {
  std::string out;
  json::Writer w(out);
  w.begin_object();
  w.key("cmd"); w.string(cmd);
  w.key("args");
  w.begin_object();
  w.key("paths");
  w.begin_array();
  for (const auto& p : paths) w.string(p.string());
  w.end_array();
  w.end_object();
  w.end_object();
  return out + "\n";
}

inline std::string undo_line(const std::string& id) {
  return "{\"cmd\":\"undo_trash\",\"args\":{\"batchId\":" + json::string_literal(id) + "}}\n";
}

inline bool have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

inline std::string bench_binary() {
  const char* dir = std::getenv("TAVREK_BUILD_DIR");
  return std::string(dir ? dir : ".") + "/tavrek-bench";
}

// Numbered photos spread over a few folders, each with content of its own.
struct PhotoSet {
  std::vector<std::filesystem::path> paths;
  std::vector<std::string> contents;

  static PhotoSet make(const std::filesystem::path& root, int count, int folders) {
    PhotoSet s;
    for (int i = 0; i < count; ++i) {
      // GCC 12 at -O3 sees a bogus overlap in std::string when a one-character literal is put in front of a
      // string (GCC bug 105329): the literal and the new string never share storage.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
      s.paths.push_back(root / ("d" + std::to_string(i % folders)) / ("IMG_" + std::to_string(i) + ".jpg"));
#pragma GCC diagnostic pop
      s.contents.push_back("photo " + std::to_string(i) + " " + std::string(100 + i, 'x'));
      write_file(s.paths.back(), s.contents.back());
    }
    return s;
  }

  // Empty when every photo is exactly once either at its own path or at a
  // stored path that the trash listing shows; else what is wrong.
  std::string census(const std::filesystem::path& photos_root, const std::filesystem::path& trash) const {
    namespace fs = std::filesystem;
    std::set<std::string> listed;
    for (const auto& b : collect_trash_batches(trash)) {
      for (const auto& p : b.photos) listed.insert(p.stored_path);
    }
    std::map<std::string, std::vector<fs::path>> where;
    for (const fs::path& root : {photos_root, trash}) {
      std::error_code ec;
      for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
           it.increment(ec)) {
        if (it->is_regular_file(ec) && !it->is_symlink(ec)) where[read_file(it->path())].push_back(it->path());
      }
    }
    std::string problems;
    for (std::size_t i = 0; i < paths.size(); ++i) {
      const auto found = where.find(contents[i]);
      if (found == where.end()) {
        problems += "photo " + std::to_string(i) + " lost; ";
        continue;
      }
      if (found->second.size() > 1) problems += "photo " + std::to_string(i) + " duplicated; ";
      for (const auto& p : found->second) {
        if (p != paths[i] && !listed.contains(p.string())) {
          problems += "photo " + std::to_string(i) + " unreachable at " + p.string() + "; ";
        }
      }
    }
    return problems;
  }

  // Empty when every photo is, byte-exact, at its own path or at a stored path
  // that the trash listing shows (after a move cut short between its copy and
  // its removal it may be at both); else what is wrong.
  std::string reachable(const std::filesystem::path& trash) const {
    std::map<std::string, std::vector<std::string>> listed;  // content -> stored paths
    for (const auto& b : collect_trash_batches(trash)) {
      for (const auto& p : b.photos) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(std::filesystem::symlink_status(p.stored_path, ec))) {
          listed[read_file(p.stored_path)].push_back(p.stored_path);
        }
      }
    }
    std::string problems;
    for (std::size_t i = 0; i < paths.size(); ++i) {
      std::error_code ec;
      const bool home = std::filesystem::is_regular_file(std::filesystem::symlink_status(paths[i], ec)) &&
                        read_file(paths[i]) == contents[i];
      if (!home && !listed.contains(contents[i])) problems += "photo " + std::to_string(i) + " neither home nor listed; ";
    }
    return problems;
  }

  std::string all_home() const {
    std::string problems;
    for (std::size_t i = 0; i < paths.size(); ++i) {
      if (read_file(paths[i]) != contents[i]) problems += "photo " + std::to_string(i) + " not home; ";
    }
    return problems;
  }
};

}  // namespace tavrek::testing
