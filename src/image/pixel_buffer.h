// Storage for decoded pixels.
//
// Decoders and converters write every byte of the pictures they make, so the
// buffer's bytes start unset rather than zeroed: zeroing a 72 MB picture only
// to overwrite it costs as much as a fast decode. Buffers of several megabytes
// also ask for transparent huge pages, which turns the tens of thousands of
// page faults of a fresh full-size picture into a few dozen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace tavrek {

namespace pixel_memory {
void* allocate(std::size_t bytes);
void release(void* p, std::size_t bytes) noexcept;
}  // namespace pixel_memory

template <class T>
struct PixelAllocator {
  using value_type = T;

  PixelAllocator() = default;
  template <class U>
  PixelAllocator(const PixelAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(pixel_memory::allocate(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { pixel_memory::release(p, n * sizeof(T)); }

  // Default-initialising: no value is written to the new elements.
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(static_cast<Args&&>(args)...);
  }

  template <class U>
  bool operator==(const PixelAllocator<U>&) const noexcept {
    return true;
  }
};

using PixelBuffer = std::vector<std::uint8_t, PixelAllocator<std::uint8_t>>;

}  // namespace tavrek
