#include "shell/web_rendering.h"

#include <cstdlib>

namespace tavrek {

void prefer_cpu_painting() {
  // The web process reads this when it starts, from the environment it inherits.
  ::setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", /*overwrite=*/0);
}

}  // namespace tavrek
