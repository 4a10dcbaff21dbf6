// Start-up and the window's life, with the command layer passed in: the
// program passes its command handler, the shell's benchmark a stand-in.
#pragma once

#include <functional>

#include "events/emitter.h"
#include "platform/app_folders.h"
#include "shell/command_bridge.h"
#include "state/scan_state.h"

namespace tavrek {

// What the command layer is built from.
struct AppServices {
  ScanState& state;
  Cancel& cancel;
  const AppFolders& folders;
  Emitter& emitter;
  std::function<void(std::function<void()>)> post_to_main;
};

using HandlerFactory = std::function<CommandFn(AppServices&)>;

// Creates the shared state, installs the handler that `make_handler` builds,
// builds the configuration on the start-up thread, creates the window and runs
// it until it closes; then the process ends with status 0. Every failure is a
// fatal stop with status 101. Never returns.
[[noreturn]] void run_app(int argc, char** argv, const HandlerFactory& make_handler);

}  // namespace tavrek
