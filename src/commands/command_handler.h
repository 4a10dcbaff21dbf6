// The one handler of the page's commands. Plain C++: the shell plugs it into the
// web view, the tests and the bench call it directly.
#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "state/app_handle.h"

namespace tavrek {

// Everything a command can reach. `post_to_main` runs a job on the thread that
// calls `command_handler` (the shell's main loop); it may be called from any thread.
struct CommandContext {
  AppHandle app;
  std::function<void(std::function<void()>)> post_to_main;
};

// One reply, sent exactly once, from any thread: the reply value as compact JSON
// text, or the error text (sent to the page as a JSON string).
using ReplyFn = std::function<void(std::expected<std::string, std::string>)>;

// Dispatches one command. Returns false, touching nothing and replying nothing,
// when `name` is not a command; the caller then rejects the call with
// `command_not_found_text(name)`.
bool command_handler(CommandContext& ctx, std::string_view name, std::string_view args_json, ReplyFn reply);

inline std::string command_not_found_text(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

}  // namespace tavrek
