/*
 * Wraps each event in a script call of the page's bridge and queues it on the main queue.
 */
#include "shell/page_emitter.h"

#include "json/json_writer.h"

namespace tavrek {

// Event "a" with payload {"x":1} gives window.__tavrek.emit("a",{"x":1});
std::string emit_script(std::string_view event, std::string_view payload_json) {
  std::string script = "window.__tavrek.emit(";
  json::append_quoted(script, event);
  script += ',';
  script += payload_json;
  script += ");";
  return script;
}

void PageEmitter::emit(std::string_view event, std::string payload_json) {
  queue_.post_script(emit_script(event, payload_json));
}

}  // namespace tavrek
