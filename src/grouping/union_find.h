// The union-find forest that links photos into clusters: path halving, no rank,
// the first argument's root becomes the merged root (no output depends on which
// index ends up as a root).
#pragma once

#include <cstdint>
#include <numeric>
#include <vector>

namespace tavrek {

using Parent = std::vector<std::uint32_t>;

inline Parent make_parent(std::size_t n) {
  Parent p(n);
  std::iota(p.begin(), p.end(), 0u);
  return p;
}

inline std::uint32_t find_root(Parent& parent, std::uint32_t x) {
  while (parent[x] != x) {
    parent[x] = parent[parent[x]];
    x = parent[x];
  }
  return x;
}

inline void union_roots(Parent& parent, std::uint32_t a, std::uint32_t b) {
  const std::uint32_t ra = find_root(parent, a);
  const std::uint32_t rb = find_root(parent, b);
  if (ra != rb) parent[rb] = ra;
}

}  // namespace tavrek
