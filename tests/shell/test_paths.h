// Where the shell's tests find the build's programs and the source tree.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace tavrek::testing {

// The test binary lives at the top of the build folder.
inline std::filesystem::path build_dir() { return std::filesystem::read_symlink("/proc/self/exe").parent_path(); }

inline std::filesystem::path source_dir() {
  if (const char* s = std::getenv("TAVREK_SOURCE_DIR")) return s;
  return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
}

}  // namespace tavrek::testing
