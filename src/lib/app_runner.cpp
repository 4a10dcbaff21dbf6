#include "lib/app_runner.h"

#include <unistd.h>

#include <cstdio>

#include "lib/startup.h"
#include "shell/asset_scope.h"
#include "shell/main_queue.h"
#include "shell/page_emitter.h"
#include "shell/shell.h"
#include "shell/single_instance.h"
#include "shell/web_rendering.h"

namespace tavrek {

void run_app(int argc, char** argv, const HandlerFactory& make_handler) {
  prefer_cpu_painting();
  ShellOptions options = parse_shell_options(argc, argv);
  ScanState state;
  Cancel cancel;
  MainQueue queue;
  PageEmitter emitter(queue);
  AppFolders folders = resolve_app_folders();
  // Before anything shows: a second start for this data folder ends here,
  // having asked the first to bring its window to the front.
  auto instance = SingleInstance::claim(folders, !options.automation);
  if (!instance->first()) {
    std::fflush(nullptr);
    ::_exit(0);
  }

  // The page may read the previews and the trash from the start; a scanned
  // folder joins once its scan has succeeded (the command bridge sees to that).
  AssetScope scope;
  if (folders.local) scope.allow(*folders.local / "previews");
  if (folders.roaming) scope.allow(*folders.roaming / "trash");

  AppServices services{state, cancel, folders, emitter, [&queue](std::function<void()> job) { queue.post(std::move(job)); }};
  CommandFn handler = make_handler(services);

  AppConfig config = build_config_on_startup_thread(build_app_config);

  auto shell = Shell::create(config, options, folders, queue, scope, emitter, std::move(handler));
  if (!shell) fatal_stop("running the application failed: " + shell.error());
  instance->on_raise([s = shell->get()] { s->present(); });
  (*shell)->run();

  // The window is closed: the process ends here, without unwinding the state
  // that scan or download threads may still be using.
  std::fflush(nullptr);
  ::_exit(0);
}

}  // namespace tavrek
