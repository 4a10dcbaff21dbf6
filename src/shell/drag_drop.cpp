/*
 * Turns GTK drag-and-drop signals on the web view into "drag-drop" events for the page. The first
 * motion over the view asks for the drag's uri-list, so that "enter" can carry the paths, and
 * later motions send "over". A leave is put off to an idle callback because GTK sends one just
 * before a drop; a drop or a further motion cancels it. A drop asks for the data again, and
 * on_data sends "drop" and finishes the drag, using inside_, awaiting_enter_ and dropping_ to
 * decide which event the data answers.
 */
#include "shell/drag_drop.h"

#include <string>
#include <vector>

#include "json/json_writer.h"
#include "shell/uri_list.h"

namespace tavrek {

namespace {

GdkAtom uri_list_atom() { return gdk_atom_intern_static_string("text/uri-list"); }

}  // namespace

// The handlers get `this` as raw user data and nothing here disconnects them, so this object must
// outlive the view's signals.
DragDrop::DragDrop(GtkWidget* view, Emitter& emitter) : view_(view), emitter_(emitter) {
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_motion), this);
  g_signal_connect(view, "drag-leave", G_CALLBACK(on_leave), this);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drop), this);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_data), this);
}

// A null `paths` leaves out the key: {"type":"over"}; one dropped file gives
// {"type":"drop","paths":["/tmp/a.jpg"]}.
void DragDrop::send(const char* type, const std::vector<std::string>* paths) {
  std::string payload;
  json::Writer w(payload);
  w.begin_object();
  w.key("type");
  w.string(type);
  if (paths) {
    w.key("paths");
    w.begin_array();
    for (const std::string& p : *paths) w.string(p);
    w.end_array();
  }
  w.end_object();
  emitter_.emit(kDragDropEvent, std::move(payload));
}

gboolean DragDrop::on_motion(GtkWidget* widget, GdkDragContext* context, int, int, guint time, gpointer self) {
  auto* d = static_cast<DragDrop*>(self);
  // A motion after a pending leave means the pointer is still over the view, so the queued leave
  // is cancelled and inside_ stays true.
  if (d->leave_source_) {
    g_source_remove(d->leave_source_);
    d->leave_source_ = 0;
  }
  if (!d->inside_) {
    d->inside_ = true;
    d->awaiting_enter_ = true;
    gtk_drag_get_data(widget, context, uri_list_atom(), time);
  } else if (!d->awaiting_enter_) {
    d->send("over", nullptr);
  }
  // Every drag is accepted as a copy.
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  return TRUE;
}

void DragDrop::on_leave(GtkWidget* widget, GdkDragContext*, guint, gpointer self) {
  auto* d = static_cast<DragDrop*>(self);
  // Stopping the emission keeps the web view's own handler from seeing the leave.
  g_signal_stop_emission_by_name(widget, "drag-leave");
  // A leave without an enter, or a second leave while one is pending, is ignored.
  if (!d->inside_ || d->leave_source_) return;
  d->leave_source_ = g_idle_add(
      [](gpointer self) -> gboolean {
        auto* d = static_cast<DragDrop*>(self);
        d->leave_source_ = 0;
        d->inside_ = false;
        d->awaiting_enter_ = false;
        d->send("leave", nullptr);
        return G_SOURCE_REMOVE;
      },
      d);
}

gboolean DragDrop::on_drop(GtkWidget* widget, GdkDragContext* context, int, int, guint time, gpointer self) {
  auto* d = static_cast<DragDrop*>(self);
  // Cancels the leave GTK sent just before this drop, so the page gets "drop" instead of "leave".
  if (d->leave_source_) {
    g_source_remove(d->leave_source_);
    d->leave_source_ = 0;
  }
  d->dropping_ = true;
  gtk_drag_get_data(widget, context, uri_list_atom(), time);
  return TRUE;
}

void DragDrop::on_data(GtkWidget* widget, GdkDragContext* context, int, int, GtkSelectionData* data, guint,
                       guint time, gpointer self) {
  auto* d = static_cast<DragDrop*>(self);
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  std::vector<std::string> paths;
  const guchar* bytes = gtk_selection_data_get_data(data);
  int length = gtk_selection_data_get_length(data);
  // Missing or empty data still sends the event, with an empty list.
  if (bytes && length > 0) paths = paths_from_uri_list({reinterpret_cast<const char*>(bytes), std::size_t(length)});
  if (d->dropping_) {
    d->dropping_ = false;
    d->inside_ = false;
    d->awaiting_enter_ = false;
    d->send("drop", &paths);
    // Success TRUE, delete FALSE: a copy, so the source keeps its files.
    gtk_drag_finish(context, TRUE, FALSE, time);
  } else if (d->awaiting_enter_) {
    d->awaiting_enter_ = false;
    d->send("enter", &paths);
  }
}

}  // namespace tavrek
