// The desktop shell: one GTK window holding the web view that shows the page.
//
// The page's own files come from "app://localhost/" (the embedded table), local
// photos and previews from "asset://localhost/<percent-encoded path>" within the
// asset scope. The view shows nothing but the page's origin and opens no other
// window. With `automation` the program lets one WebDriver session drive its
// view and turns on the developer tools; without it, neither.
#pragma once

#include <expected>
#include <memory>
#include <string>

#include "platform/app_folders.h"
#include "shell/app_config.h"
#include "shell/asset_scope.h"
#include "shell/command_bridge.h"
#include "shell/main_queue.h"

namespace tavrek {

struct ShellOptions {
  bool automation = false;
};

// "--automation" among the arguments; every other argument is ignored.
ShellOptions parse_shell_options(int argc, char** argv);

class Shell {
 public:
  // Starts GTK and creates the window with the page loading. The error text
  // says why GTK or the web view could not start (for instance, no display).
  // Every reference must outlive the shell.
  static std::expected<std::unique_ptr<Shell>, std::string> create(const AppConfig& config, ShellOptions options,
                                                                   const AppFolders& folders, MainQueue& queue,
                                                                   AssetScope& scope, Emitter& emitter,
                                                                   CommandFn handler);
  ~Shell();
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  // Runs the window's event loop until the window is closed.
  void run();

  // Brings the window to the front (a later start of the program asks for it).
  void present();

  // The window, the view and what hangs on them; defined in shell.cpp.
  struct Parts;

 private:
  explicit Shell(std::unique_ptr<Parts> parts);
  std::unique_ptr<Parts> parts_;
};

}  // namespace tavrek
