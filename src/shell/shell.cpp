/*
 * Builds the GTK window and its web view and attaches every piece to them. create starts GTK, then
 * makes the card server and scheme table, a web context with its own data folders, the content
 * manager with the bridge script and command bridge, the view with its navigation policy and
 * drag-drop, and finally the window. Parts owns all of these behind the Shell. The main queue's
 * script sink is pointed at the view before the page URL loads. With automation on, the context
 * accepts a WebDriver session and hands it this one view.
 */
#include "shell/shell.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>
#include <string>

#include "shell/bridge_script.h"
#include "shell/drag_drop.h"
#include "shell/navigation_policy.h"
#include "shell/page_schemes.h"
#include "shell/window_icon.h"

namespace tavrek {

// schemes points at cards, and register_page_schemes keeps a pointer to schemes, so both stay here
// for the context's whole life.
struct Shell::Parts {
  const AppConfig* config = nullptr;
  ShellOptions options;
  std::unique_ptr<CardServer> cards;
  PageSchemes schemes;
  WebKitWebContext* context = nullptr;
  WebKitUserContentManager* content = nullptr;
  WebKitWebView* view = nullptr;
  GtkWidget* window = nullptr;
  std::unique_ptr<CommandBridge> bridge;
  std::unique_ptr<DragDrop> drag_drop;
  // Set by the first "create-web-view" request; later requests get null.
  bool view_handed_out = false;
};

namespace {

// Navigations proceed only to the page's origin, so a link to an https URL is ignored; new-window
// requests are always ignored.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      WebKitNavigationAction* action =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      if (uri && is_page_origin_url(uri))
        webkit_policy_decision_use(decision);
      else
        webkit_policy_decision_ignore(decision);
      // TRUE tells WebKit the decision has been made here.
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    default:
      // Other kinds, such as response decisions, are left to WebKit's default handling.
      return FALSE;
  }
}

// The one view is handed to the automation session that asks for it first;
// a request for a further browsing context gets none.
WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
  auto* parts = static_cast<Shell::Parts*>(data);
  if (parts->view_handed_out) return nullptr;
  parts->view_handed_out = true;
  return parts->view;
}

// Names the program and its version to the session, then waits for it to ask for a view.
void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* parts = static_cast<Shell::Parts*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  std::string name(parts->config->product_name);
  webkit_application_info_set_name(info, name.c_str());
  const SemVer& v = parts->config->version;
  webkit_application_info_set_version(info, v.major, v.minor, v.patch);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), parts);
}

WebKitWebsiteDataManager* data_manager(const AppFolders& folders) {
  // Without a local folder no base directories are passed.
  if (!folders.local) return webkit_website_data_manager_new(nullptr);
  // The page's local storage lives beside the program's own data.
  std::string data = (*folders.local / "webview").string();
  // For a local folder F this gives F/webview for data and F/webview/cache for the cache.
  std::string cache = (*folders.local / "webview" / "cache").string();
  return webkit_website_data_manager_new("base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(),
                                         nullptr);
}

}  // namespace

// argv[0] is skipped; a repeated flag counts as one.
ShellOptions parse_shell_options(int argc, char** argv) {
  ShellOptions options;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--automation") == 0) options.automation = true;
  return options;
}

Shell::Shell(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}

Shell::~Shell() = default;

std::expected<std::unique_ptr<Shell>, std::string> Shell::create(const AppConfig& config, ShellOptions options,
                                                                 const AppFolders& folders, MainQueue& queue,
                                                                 AssetScope& scope, Emitter& emitter,
                                                                 CommandFn handler) {
  // Null arguments mean GTK parses none of the program's arguments.
  if (!gtk_init_check(nullptr, nullptr)) return std::unexpected("cannot open display");
  std::string product(config.product_name);
  g_set_prgname(product.c_str());
  std::string title(config.window.title);
  g_set_application_name(title.c_str());

  auto parts = std::make_unique<Parts>();
  Parts* p = parts.get();
  p->config = &config;
  p->options = options;
  // Built before schemes, which stores its pointer.
  p->cards = std::make_unique<CardServer>(scope, folders, CardServer::default_threads());
  p->schemes = PageSchemes{config.assets, &scope, p->cards.get(), &queue};

  WebKitWebsiteDataManager* manager = data_manager(folders);
  // The context takes its own reference to the manager, so this one is dropped.
  p->context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  register_page_schemes(p->context, &p->schemes);
  if (options.automation) {
    webkit_web_context_set_automation_allowed(p->context, TRUE);
    g_signal_connect(p->context, "automation-started", G_CALLBACK(on_automation_started), p);
  }

  p->content = webkit_user_content_manager_new();
  // Injected at document start in the top frame, so the bridge object exists before any page
  // script runs.
  WebKitUserScript* script =
      webkit_user_script_new(kBridgeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(p->content, script);
  webkit_user_script_unref(script);
  p->bridge = std::make_unique<CommandBridge>(p->content, queue, scope, std::move(handler));

  WebKitSettings* settings = webkit_settings_new();
  // The developer tools are on only with automation.
  webkit_settings_set_enable_developer_extras(settings, options.automation);
  p->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", p->context, "user-content-manager",
                                         p->content, "settings", settings, "is-controlled-by-automation",
                                         options.automation ? TRUE : FALSE, nullptr));
  g_object_unref(settings);
  if (!p->view) return std::unexpected("cannot create the web view");
  g_signal_connect(p->view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  // From here the view's drag signals go to DragDrop, which sends paths to the page through the
  // emitter.
  p->drag_drop = std::make_unique<DragDrop>(GTK_WIDGET(p->view), emitter);

  p->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(p->window);
  gtk_window_set_title(window, title.c_str());
  gtk_window_set_default_size(window, config.window.width, config.window.height);
  // The minimum is put on the view, so it bounds the content area whatever
  // frame the window gets.
  gtk_widget_set_size_request(GTK_WIDGET(p->view), config.window.min_width, config.window.min_height);
  // Raw RGBA rows, 4 bytes per pixel: a size of 64 gives a row stride of 256. No free function is
  // given, so the bytes must outlive the pixbuf.
  GdkPixbuf* icon = gdk_pixbuf_new_from_data(kWindowIconRgba, GDK_COLORSPACE_RGB, TRUE, 8, kWindowIconSize,
                                             kWindowIconSize, kWindowIconSize * 4, nullptr, nullptr);
  gtk_window_set_icon(window, icon);
  g_object_unref(icon);
  gtk_container_add(GTK_CONTAINER(p->window), GTK_WIDGET(p->view));
  // Closing the window ends gtk_main, so run returns.
  g_signal_connect(p->window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  p->bridge->set_window(window, p->view);

  WebKitWebView* view = p->view;
  // Script pieces posted before this point are dropped; each batch is then evaluated in the view,
  // and its result is ignored.
  queue.set_script_sink([view](std::string script) {
    webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  });

  std::string url(kPageUrl);
  webkit_web_view_load_uri(p->view, url.c_str());
  // The load starts before the window is shown, and the view takes focus so keys reach the page.
  gtk_widget_show_all(p->window);
  gtk_widget_grab_focus(GTK_WIDGET(p->view));
  // The constructor is private, so create is the only way to get a Shell.
  return std::unique_ptr<Shell>(new Shell(std::move(parts)));
}

void Shell::run() { gtk_main(); }

void Shell::present() { gtk_window_present(GTK_WINDOW(parts_->window)); }

}  // namespace tavrek
