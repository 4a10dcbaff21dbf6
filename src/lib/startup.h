// The steps of start-up that do not need a window: the start-up thread that
// builds the configuration, and the fatal stop.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <string_view>

#include "shell/app_config.h"

namespace tavrek {

inline constexpr std::size_t kStartupStackSize = 8 * 1024 * 1024;
inline constexpr int kFatalExitStatus = 101;

// Writes `message` and a newline to the standard error stream and ends the
// process with status 101, without running exit handlers: worker threads may
// still be using the state that `run` owns.
[[noreturn]] void fatal_stop(std::string_view message);

// Runs `job` on a new thread named for start-up, with a stack of `stack_size`
// bytes, and waits for it to end. The error is the system's error number when
// the thread cannot be created.
std::expected<void, int> run_on_startup_thread(std::size_t stack_size, std::function<void()> job);

// Builds the configuration with `build` on the start-up thread. A thread that
// cannot be created is a fatal stop ("unable to create thread with 8MiB stack"
// and the system's error); a build that fails or throws ends the process with
// status 101 after saying so on the standard error stream.
AppConfig build_config_on_startup_thread(std::function<std::expected<AppConfig, std::string>()> build,
                                         std::size_t stack_size = kStartupStackSize);

}  // namespace tavrek
