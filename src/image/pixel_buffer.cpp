#include "image/pixel_buffer.h"

#include <sys/mman.h>

#include <cstdlib>

namespace tavrek::pixel_memory {
namespace {

// From this size a buffer is mapped on its own, as the allocator would map it
// too (see allocator_setup.h), but with the advice for huge pages that malloc
// does not give: on the photo corpus the scan takes about 8 % less time.
constexpr std::size_t kMappedFrom = std::size_t{4} << 20;

}  // namespace

void* allocate(std::size_t bytes) {
  if (bytes < kMappedFrom) {
    if (void* p = std::malloc(bytes == 0 ? 1 : bytes)) return p;
    throw std::bad_alloc();
  }
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  // Only advice: where huge pages are off, the buffer simply gets small ones.
  madvise(p, bytes, MADV_HUGEPAGE);
  return p;
}

void release(void* p, std::size_t bytes) noexcept {
  if (!p) return;
  if (bytes < kMappedFrom) {
    std::free(p);
  } else {
    munmap(p, bytes);
  }
}

}  // namespace tavrek::pixel_memory
