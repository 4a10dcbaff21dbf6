#include "platform/allocator_setup.h"

#include <malloc.h>

namespace tavrek {

void limit_allocator_retention() {
  mallopt(M_MMAP_THRESHOLD, 4 << 20);
  // Fixing the threshold also fixes the trim threshold at its 128 KiB default,
  // and every free at the top of a heap would then hand pages back only to
  // fault them in again at the next allocation.
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

}  // namespace tavrek
