#include "lib/run.h"

#include "state/scan_state.h"

namespace tavrek {

void run(int, char**) {
  ScanState state;
  Cancel cancel;
}

}  // namespace tavrek
