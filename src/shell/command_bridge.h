// Carries the page's commands to the command handler and its replies back.
//
// The page posts {cmd, args} (args as JSON text) on the "tavrek" channel and
// gets a promise; the handler replies once, from any thread, and the reply is
// handed to the page on the main loop: a value as its JSON text (the page
// parses it), an error as the promise's rejection with the error text. Names
// the handler does not know are rejected with "Command <name> not found". The
// folder picker is the shell's own command, "plugin:dialog|open".
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string_view>

#include "commands/command_handler.h"
#include "shell/asset_scope.h"
#include "shell/main_queue.h"

namespace tavrek {

// The command layer as the shell sees it: `command_handler` with its context
// bound, or a stand-in in benchmarks.
using CommandFn = std::function<bool(std::string_view name, std::string_view args_json, ReplyFn reply)>;

class CommandBridge {
 public:
  CommandBridge(WebKitUserContentManager* manager, MainQueue& queue, AssetScope& scope, CommandFn handler);
  ~CommandBridge();
  CommandBridge(const CommandBridge&) = delete;
  CommandBridge& operator=(const CommandBridge&) = delete;

  // The window the folder picker belongs to.
  void set_parent(GtkWindow* parent) { parent_ = parent; }

 private:
  static gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                             gpointer self);
  void dispatch(std::string name, std::string args, WebKitScriptMessageReply* reply);
  void open_dialog(std::string_view args, WebKitScriptMessageReply* reply);

  WebKitUserContentManager* manager_;
  MainQueue& queue_;
  AssetScope& scope_;
  CommandFn handler_;
  GtkWindow* parent_ = nullptr;
  // Reply values are made in one context for the program's life: a context per
  // reply costs tens of milliseconds.
  JSCContext* context_;
  gulong handler_id_ = 0;
};

}  // namespace tavrek
