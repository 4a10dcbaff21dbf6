#include "shell/single_instance.h"

#include <gtk/gtk.h>

namespace tavrek {
namespace {

// Registers the identifier on the session bus. Without a bus GLib makes the
// application a primary one of its own, which is as good as none here.
GtkApplication* register_on_bus() {
  GtkApplication* app = gtk_application_new(kAppIdentifier, G_APPLICATION_DEFAULT_FLAGS);
  if (!g_application_register(G_APPLICATION(app), nullptr, nullptr)) g_clear_object(&app);
  return app;
}

// Asks the copy that owns the identifier to present its window; the message
// is on its way before this process ends.
void ask_owner_to_raise(GtkApplication* app) {
  g_application_activate(G_APPLICATION(app));
  if (GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(app)))
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
}

}  // namespace

std::unique_ptr<SingleInstance> SingleInstance::claim(const AppFolders& folders, bool use_session_bus) {
  std::unique_ptr<SingleInstance> self(new SingleInstance());
  // Without a display no window can open: the shell stops with its message,
  // and there is nothing to claim.
  if (!gtk_init_check(nullptr, nullptr)) return self;
  if (folders.local) self->lock_ = claim_instance_lock(*folders.local);
  if (!use_session_bus) return self;

  GtkApplication* app = register_on_bus();
  if (!app) return self;
  const bool owner = !g_application_get_is_remote(G_APPLICATION(app));
  if (!self->first()) {
    if (!owner) ask_owner_to_raise(app);
    g_object_unref(app);
    return self;
  }
  if (!owner) {
    // The identifier belongs to a copy with another data folder: this one
    // runs, but a later start cannot reach it.
    g_object_unref(app);
    return self;
  }
  self->app_ = app;
  g_signal_connect(app, "activate", G_CALLBACK(+[](GApplication*, gpointer data) {
                     auto* s = static_cast<SingleInstance*>(data);
                     if (s->raise_) s->raise_();
                   }),
                   self.get());
  return self;
}

SingleInstance::~SingleInstance() {
  if (app_) {
    g_signal_handlers_disconnect_by_data(app_, this);
    g_object_unref(app_);
  }
}

}  // namespace tavrek
