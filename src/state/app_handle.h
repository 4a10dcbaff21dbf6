// What the scan body and the cloud operations reach through the application:
// the shared state, the flag, the application folders, the event channel and
// the source of file attributes.
#pragma once

#include "events/emitter.h"
#include "platform/app_folders.h"
#include "platform/file_attributes.h"
#include "state/scan_state.h"

namespace tavrek {

struct AppHandle {
  ScanState& state;
  Cancel& cancel;
  AppFolders folders;
  Emitter& emitter;
  const AttributeReader& attributes;
};

}  // namespace tavrek
