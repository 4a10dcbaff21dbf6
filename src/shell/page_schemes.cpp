#include "shell/page_schemes.h"

#include <gio/gunixinputstream.h>

#include <memory>
#include <vector>

#include "shell/asset_url.h"
#include "shell/content_types.h"

namespace tavrek {

namespace {

void finish(WebKitURISchemeRequest* request, GInputStream* stream, gint64 length, int status, const char* reason,
            std::string_view content_type) {
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
  webkit_uri_scheme_response_set_status(response, status, reason);
  std::string type(content_type);
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

// A 200 answer of bytes held in memory; the stream owns them from here on.
void finish_bytes(WebKitURISchemeRequest* request, std::vector<std::uint8_t> body, std::string_view content_type) {
  auto* owner = new std::vector<std::uint8_t>(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(owner->data(), owner->size(),
                                             [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, owner);
  const gint64 length = static_cast<gint64>(g_bytes_get_size(bytes));
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  finish(request, stream, length, 200, "OK", content_type);
}

void finish_status(WebKitURISchemeRequest* request, int status, const char* reason) {
  finish(request, g_memory_input_stream_new(), 0, status, reason, "text/plain");
}

void on_app_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* schemes = static_cast<PageSchemes*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto file = serve_page_file(schemes->assets, path ? path : "");
  if (!file) {
    finish_status(request, 404, "Not Found");
    return;
  }
  finish_bytes(request, std::move(file->bytes), file->content_type);
}

void finish_reply(WebKitURISchemeRequest* request, AssetReply reply) {
  if (reply.status != 200) {
    finish_status(request, reply.status, reply.reason);
    return;
  }
  if (reply.file) {
    // The stream owns the descriptor from here on.
    GInputStream* stream = g_unix_input_stream_new(reply.file.release(), TRUE);
    finish(request, stream, static_cast<gint64>(reply.length), 200, "OK", reply.content_type);
    return;
  }
  finish_bytes(request, std::move(reply.bytes), reply.content_type);
}

// The card box of the view's screen: a window moved to a screen of another
// scale asks for cards of that scale from then on.
CardBox card_box_of(WebKitURISchemeRequest* request) {
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  return card_box(view ? gtk_widget_get_scale_factor(GTK_WIDGET(view)) : 1);
}

void on_asset_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* schemes = static_cast<PageSchemes*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  auto asset = parse_asset_url(uri ? uri : "");
  if (!asset) {
    if (asset.error() == AssetUrlError::foreign)
      finish_status(request, 403, "Forbidden");
    else
      finish_status(request, 400, "Bad Request");
    return;
  }
  if (asset->form == AssetForm::file || !schemes->cards) {
    finish_reply(request, serve_asset_file(*schemes->scope, asset->path));
    return;
  }
  // The request is finished from the main loop; until then it is kept alive
  // here, and the worker never touches it.
  g_object_ref(request);
  MainQueue* queue = schemes->queue;
  schemes->cards->submit(std::move(asset->path), card_box_of(request), [queue, request](AssetReply reply) {
    auto held = std::make_shared<AssetReply>(std::move(reply));
    queue->post([request, held] {
      finish_reply(request, std::move(*held));
      g_object_unref(request);
    });
  });
}

}  // namespace

void register_page_schemes(WebKitWebContext* context, PageSchemes* schemes) {
  webkit_web_context_register_uri_scheme(context, "app", on_app_request, schemes, nullptr);
  webkit_web_context_register_uri_scheme(context, "asset", on_asset_request, schemes, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Both are this program's own origins: the page is a secure context, and its
  // images from the asset scheme are not mixed content.
  webkit_security_manager_register_uri_scheme_as_secure(security, "app");
  webkit_security_manager_register_uri_scheme_as_secure(security, "asset");
}

}  // namespace tavrek
