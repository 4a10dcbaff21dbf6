// A computed sample value to 8 bits: rounded half away from zero, then held to
// 0..255. The same result as std::round and a clamp, without the library call
// that the compiler may not inline in the per-pixel loops.
#pragma once

#include <cstdint>

namespace tavrek {

inline std::uint8_t round_to_sample(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  // For 0 < v < 255 the fraction v - trunc(v) is exact in single precision.
  const int whole = static_cast<int>(v);
  return static_cast<std::uint8_t>(whole + (v - static_cast<float>(whole) >= 0.5f ? 1 : 0));
}

}  // namespace tavrek
