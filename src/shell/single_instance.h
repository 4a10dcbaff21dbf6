// One running copy per data folder, and a later start that brings its window
// to the front.
//
// The data folder's lock (platform/instance_lock.h) decides which copy runs.
// Outside automation the running copy also owns the application identifier on
// the session bus (GtkApplication), so a later start that finds the folder
// taken asks it there to present its window, then ends. Without a session
// bus, or when the copy holding the folder is not on this one, the later start
// ends all the same, unable to raise the window. Automation runs stay off the
// bus, so journeys with data folders of their own run side by side.
#pragma once

#include <functional>
#include <memory>

#include "platform/app_folders.h"
#include "platform/instance_lock.h"

typedef struct _GtkApplication GtkApplication;

namespace tavrek {

class SingleInstance {
 public:
  // Initialises GTK; without a display it claims nothing.
  static std::unique_ptr<SingleInstance> claim(const AppFolders& folders, bool use_session_bus);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // False: another copy runs for this data folder; this start should end.
  bool first() const { return lock_.state != InstanceLock::State::busy; }

  // What to do, on the main loop, when a later start asks for the window.
  void on_raise(std::function<void()> raise) { raise_ = std::move(raise); }

 private:
  SingleInstance() = default;

  InstanceLock lock_;
  GtkApplication* app_ = nullptr;
  std::function<void()> raise_;
};

}  // namespace tavrek
