// Runs a piece of a test that must not wait on a FIFO, and says whether it
// came back. A reader stuck in open(2) is let go by opening the FIFO's other
// end, so a failing test fails instead of hanging the suite.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>

namespace tavrek::testing {

inline bool returns(const std::filesystem::path& fifo, const std::function<void()>& f) {
  auto done = std::async(std::launch::async, f);
  if (done.wait_for(std::chrono::seconds(20)) == std::future_status::ready) return true;
  const int w = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  if (w >= 0) ::close(w);
  done.wait();
  return false;
}

}  // namespace tavrek::testing
