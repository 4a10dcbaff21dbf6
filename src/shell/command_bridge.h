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

  // The window the folder picker belongs to, and the view whose page posts
  // the commands.
  void set_window(GtkWindow* parent, WebKitWebView* view) {
    parent_ = parent;
    view_ = view;
  }

 private:
  static gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                             gpointer self);
  void dispatch(std::string name, std::string args, WebKitScriptMessageReply* reply);
  void open_dialog(std::string_view args, WebKitScriptMessageReply* reply);
  // Replies with `json` as a string, made in the context WebKit uses now.
  void send_value(WebKitScriptMessageReply* reply, std::string json);
  void send_in_context(WebKitScriptMessageReply* reply, std::string json);
  void use_context(JSCContext* context);

  WebKitUserContentManager* manager_;
  MainQueue& queue_;
  AssetScope& scope_;
  CommandFn handler_;
  GtkWindow* parent_ = nullptr;
  WebKitWebView* view_ = nullptr;
  // WebKit reads a reply value as a value of its own shared script context, the
  // one it hands posted messages in, whatever context the value was made in.
  // A string of another context gets entered in the shared context's string
  // table and freed by its own context's collector, and the table is left
  // pointing at freed memory: the web view's allocator stops the program a few
  // large replies later. So replies are made in the context the last message
  // came in, kept here while WebKit is known to still use it; WebKit drops that
  // context after ten seconds unused and makes a new one when next needed.
  JSCContext* context_ = nullptr;
  gint64 context_used_ = 0;  // g_get_monotonic_time() of WebKit's last known use
  gulong handler_id_ = 0;
};

}  // namespace tavrek
