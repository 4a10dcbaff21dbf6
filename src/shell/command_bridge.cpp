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

void send_value(JSCContext* context, WebKitScriptMessageReply* reply, std::string json) {
  auto* text = new std::string(std::move(json));
  GBytes* bytes = g_bytes_new_with_free_func(text->data(), text->size(),
                                             [](gpointer p) { delete static_cast<std::string*>(p); }, text);
  JSCValue* value = jsc_value_new_string_from_bytes(context, bytes);
  g_bytes_unref(bytes);
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
}

}  // namespace

CommandBridge::CommandBridge(WebKitUserContentManager* manager, MainQueue& queue, AssetScope& scope,
                             CommandFn handler)
    : manager_(manager), queue_(queue), scope_(scope), handler_(std::move(handler)), context_(jsc_context_new()) {
  g_object_ref(manager_);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager_, kCommandChannel, nullptr);
  std::string signal = std::string("script-message-with-reply-received::") + kCommandChannel;
  handler_id_ = g_signal_connect(manager_, signal.c_str(), G_CALLBACK(on_message), this);
}

CommandBridge::~CommandBridge() {
  g_signal_handler_disconnect(manager_, handler_id_);
  g_object_unref(manager_);
  g_object_unref(context_);
}

gboolean CommandBridge::on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                   gpointer self) {
  auto* bridge = static_cast<CommandBridge*>(self);
  std::optional<std::string> name;
  std::optional<std::string> args;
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
        send_value(context_, ref.get(), std::move(*result));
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
                     send_value(p->bridge->context_, p->reply, std::move(json));
                     webkit_script_message_reply_unref(p->reply);
                     delete p;
                     g_object_unref(d);
                   }),
                   pending);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace tavrek
