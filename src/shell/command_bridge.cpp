#include "shell/command_bridge.h"

#include <atomic>
#include <memory>
#include <string>

#include "json/json_reader.h"
#include "json/json_writer.h"
#include "shell/bridge_script.h"

namespace tavrek {

namespace {

constexpr std::string_view kDialogOpen = "plugin:dialog|open";

using ReplyRef = std::shared_ptr<WebKitScriptMessageReply>;

// A member of the posted message as text: strings as they are, anything else
// as its JSON form; none when absent.
std::optional<std::string> member_text(JSCValue* message, const char* name) {
  JSCValue* v = jsc_value_object_get_property(message, name);
  std::optional<std::string> out;
  if (jsc_value_is_string(v)) {
    char* s = jsc_value_to_string(v);
    out = s;
    g_free(s);
  } else if (!jsc_value_is_undefined(v) && !jsc_value_is_null(v)) {
    char* s = jsc_value_to_json(v, 0);
    if (s) out = s;
    g_free(s);
  }
  g_object_unref(v);
  return out;
}

// {"directory": true} asks for a folder; anything else for a file.
bool wants_directory(std::string_view args) {
  json::Reader r(args);
  if (!r.begin_object()) return false;
  bool directory = false;
  while (true) {
    auto key = r.next_key();
    if (!key || !*key) break;
    if (**key == "directory" && r.peek() == json::Kind::Bool) {
      auto b = r.read_bool();
      if (!b) break;
      directory = *b;
    } else if (!r.skip_value()) {
      break;
    }
  }
  return directory;
}

// How long after WebKit last used its shared context a reply may still be made
// in it: WebKit lets the context go only after ten seconds without use.
constexpr gint64 kContextFreshFor = 5 * G_USEC_PER_SEC;

JSCValue* string_value(JSCContext* context, std::string json) {
  auto* text = new std::string(std::move(json));
  GBytes* bytes = g_bytes_new_with_free_func(text->data(), text->size(),
                                             [](gpointer p) { delete static_cast<std::string*>(p); }, text);
  JSCValue* value = jsc_value_new_string_from_bytes(context, bytes);
  g_bytes_unref(bytes);
  return value;
}

// A reply waiting for the page to hand over WebKit's current shared context.
struct ContextWait {
  CommandBridge* bridge;
  WebKitScriptMessageReply* reply;
  std::string json;
};

}  // namespace

CommandBridge::CommandBridge(WebKitUserContentManager* manager, MainQueue& queue, AssetScope& scope,
                             CommandFn handler)
    : manager_(manager), queue_(queue), scope_(scope), handler_(std::move(handler)) {
  g_object_ref(manager_);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager_, kCommandChannel, nullptr);
  std::string signal = std::string("script-message-with-reply-received::") + kCommandChannel;
  handler_id_ = g_signal_connect(manager_, signal.c_str(), G_CALLBACK(on_message), this);
}

CommandBridge::~CommandBridge() {
  g_signal_handler_disconnect(manager_, handler_id_);
  g_object_unref(manager_);
  if (context_) g_object_unref(context_);
}

void CommandBridge::use_context(JSCContext* context) {
  if (context != context_) {
    g_object_ref(context);
    if (context_) g_object_unref(context_);
    context_ = context;
  }
  context_used_ = g_get_monotonic_time();
}

void CommandBridge::send_in_context(WebKitScriptMessageReply* reply, std::string json) {
  JSCValue* value = string_value(context_, std::move(json));
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
  // Sending the value was itself a use of WebKit's context.
  context_used_ = g_get_monotonic_time();
}

void CommandBridge::send_value(WebKitScriptMessageReply* reply, std::string json) {
  if (context_ && (g_get_monotonic_time() - context_used_ < kContextFreshFor || !view_)) {
    send_in_context(reply, std::move(json));
    return;
  }
  // WebKit may have let the context of the last message go (a long scan, a
  // folder picker left open): a script evaluated in the page comes back as a
  // value of the context WebKit uses now.
  auto* wait = new ContextWait{this, webkit_script_message_reply_ref(reply), std::move(json)};
  webkit_web_view_evaluate_javascript(
      view_, "0", -1, nullptr, nullptr, nullptr,
      [](GObject* view, GAsyncResult* result, gpointer data) {
        std::unique_ptr<ContextWait> w(static_cast<ContextWait*>(data));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
        if (value) {
          w->bridge->use_context(jsc_value_get_context(value));
          g_object_unref(value);
          w->bridge->send_in_context(w->reply, std::move(w->json));
        } else {
          // No page to take the reply: the one that asked is gone.
          webkit_script_message_reply_return_error_message(w->reply, error ? error->message : "no page");
          if (error) g_error_free(error);
        }
        webkit_script_message_reply_unref(w->reply);
      },
      wait);
}

gboolean CommandBridge::on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                   gpointer self) {
  auto* bridge = static_cast<CommandBridge*>(self);
  std::optional<std::string> name;
  std::optional<std::string> args;
  bridge->use_context(jsc_value_get_context(message));
  if (jsc_value_is_object(message)) {
    name = member_text(message, "cmd");
    args = member_text(message, "args");
  }
  if (!name) {
    webkit_script_message_reply_return_error_message(reply, "invalid command message");
    return TRUE;
  }
  bridge->dispatch(std::move(*name), args.value_or("{}"), reply);
  return TRUE;
}

void CommandBridge::dispatch(std::string name, std::string args, WebKitScriptMessageReply* reply) {
  if (name == kDialogOpen) {
    open_dialog(args, reply);
    return;
  }
  // The reply object belongs to the main thread: whichever thread drops the
  // last reference, the release happens there.
  MainQueue* queue = &queue_;
  ReplyRef ref(webkit_script_message_reply_ref(reply), [queue](WebKitScriptMessageReply* r) {
    queue->post([r] { webkit_script_message_reply_unref(r); });
  });
  auto sent = std::make_shared<std::atomic<bool>>(false);
  bool is_scan = name == "scan_folder";
  ReplyFn reply_fn = [this, ref, sent, is_scan, args](std::expected<std::string, std::string> result) {
    if (sent->exchange(true)) return;
    // The scanned folder becomes readable to the page before the page hears
    // that the scan is done and asks for its photos.
    if (is_scan && result)
      if (auto folder = scan_folder_path(args)) scope_.allow(*folder);
    queue_.post([this, ref, result = std::move(result)]() mutable {
      if (result)
        send_value(ref.get(), std::move(*result));
      else
        webkit_script_message_reply_return_error_message(ref.get(), result.error().c_str());
    });
  };
  if (!handler_(name, args, reply_fn))
    webkit_script_message_reply_return_error_message(reply, command_not_found_text(name).c_str());
}

void CommandBridge::open_dialog(std::string_view args, WebKitScriptMessageReply* reply) {
  bool directory = wants_directory(args);
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      directory ? "Select Folder" : "Open", parent_,
      directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  struct Pending {
    CommandBridge* bridge;
    WebKitScriptMessageReply* reply;
  };
  auto* pending = new Pending{this, webkit_script_message_reply_ref(reply)};
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkNativeDialog* d, int response, gpointer data) {
                     auto* p = static_cast<Pending*>(data);
                     std::string json = "null";
                     if (response == GTK_RESPONSE_ACCEPT) {
                       if (char* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d))) {
                         json = json::string_literal(file);
                         g_free(file);
                       }
                     }
                     p->bridge->send_value(p->reply, std::move(json));
                     webkit_script_message_reply_unref(p->reply);
                     delete p;
                     g_object_unref(d);
                   }),
                   pending);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace tavrek
