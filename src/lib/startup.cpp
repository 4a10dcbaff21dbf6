/*
 * Builds the configuration on a separate joinable pthread with a chosen stack size and turns any
 * failure into a fatal stop. The build's error or exception becomes a message, the thread is
 * created and then joined, and `fatal_stop` writes the message and exits.
 */
#include "lib/startup.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>

namespace tavrek {

namespace {

void* thread_main(void* arg) {
  auto* job = static_cast<std::function<void()>*>(arg);
  pthread_setname_np(pthread_self(), "tavrek-config");
  (*job)();
  return nullptr;
}

}  // namespace

void fatal_stop(std::string_view message) {
  std::string line(message);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  ::_exit(kFatalExitStatus);
}

std::expected<void, int> run_on_startup_thread(std::size_t stack_size, std::function<void()> job) {
  pthread_attr_t attr;
  if (int e = pthread_attr_init(&attr); e != 0) return std::unexpected(e);
  int e = pthread_attr_setstacksize(&attr, stack_size);
  pthread_t thread;
  // Passing the address of `job` works because the thread is joined before this function returns.
  if (e == 0) e = pthread_create(&thread, &attr, thread_main, &job);
  // Destroyed on every path after a successful init, including when setting the stack size failed.
  pthread_attr_destroy(&attr);
  if (e != 0) return std::unexpected(e);
  pthread_join(thread, nullptr);
  return {};
}

AppConfig build_config_on_startup_thread(std::function<std::expected<AppConfig, std::string>()> build,
                                         std::size_t stack_size) {
  std::optional<AppConfig> config;
  std::string failure;
  // Captures by reference; the join inside `run_on_startup_thread` makes `config` and `failure`
  // readable after it returns.
  auto started = run_on_startup_thread(stack_size, [&] {
    try {
      auto built = build();
      if (built)
        config = std::move(*built);
      else
        failure = built.error();
    } catch (const std::exception& e) {
      failure = e.what();
    } catch (...) {
      failure = "unknown exception";
    }
  });
  if (!started) fatal_stop(std::string("unable to create thread with 8MiB stack: ") + std::strerror(started.error()));
  // An empty `config` covers both a build that returned an error and one that threw.
  if (!config) fatal_stop("the generated application context failed during creation: " + failure);
  return std::move(*config);
}

}  // namespace tavrek
