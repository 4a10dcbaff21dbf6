// Files dragged onto the window reach the page as the event
// "tavrek://drag-drop": {type:"enter", paths}, {type:"over"}, {type:"drop", paths},
// {type:"leave"}. The paths come from the drag's "text/uri-list" data on the
// native side; the web view itself never sees the drop, so it can neither
// open a dropped file nor hand the page anything but the paths.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "events/emitter.h"

namespace tavrek {

inline constexpr const char kDragDropEvent[] = "tavrek://drag-drop";

class DragDrop {
 public:
  DragDrop(GtkWidget* view, Emitter& emitter);
  DragDrop(const DragDrop&) = delete;
  DragDrop& operator=(const DragDrop&) = delete;

 private:
  static gboolean on_motion(GtkWidget*, GdkDragContext*, int, int, guint time, gpointer self);
  static void on_leave(GtkWidget*, GdkDragContext*, guint time, gpointer self);
  static gboolean on_drop(GtkWidget*, GdkDragContext*, int, int, guint time, gpointer self);
  static void on_data(GtkWidget*, GdkDragContext*, int, int, GtkSelectionData*, guint, guint time, gpointer self);
  void send(const char* type, const std::vector<std::string>* paths);

  GtkWidget* view_;
  Emitter& emitter_;
  bool inside_ = false;        // between the first motion and the leave or drop
  bool awaiting_enter_ = false;  // the data for "enter" has been asked for
  bool dropping_ = false;      // the data for "drop" has been asked for
  guint leave_source_ = 0;     // GTK sends a leave just before a drop: wait a turn to tell them apart
};

}  // namespace tavrek
