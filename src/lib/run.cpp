/*
 * Installs the program's command handler through `run_app`. The factory builds one CommandContext
 * from the services.
 */
#include "lib/run.h"

#include <memory>

#include "commands/command_handler.h"
#include "image/image_libraries.h"
#include "lib/app_runner.h"
#include "platform/allocator_setup.h"
#include "platform/file_attributes.h"

namespace tavrek {

void run(int argc, char** argv) {
  // Before any worker thread exists: the EXIF reader's set-up is not thread-safe.
  limit_allocator_retention();
  init_image_libraries();
  // The shared pointer keeps the context alive in every copy of the returned handler. Each call
  // passes its name, arguments and reply to `command_handler`.
  run_app(argc, argv, [](AppServices& s) -> CommandFn {
    auto ctx = std::make_shared<CommandContext>(
        AppHandle{s.state, s.cancel, s.folders, s.emitter, system_attribute_reader()}, s.post_to_main);
    return [ctx](std::string_view name, std::string_view args, ReplyFn reply) {
      return command_handler(*ctx, name, args, std::move(reply));
    };
  });
}

}  // namespace tavrek
