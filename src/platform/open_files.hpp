// The number of files, sockets and pipe ends this process may hold open at once. Every proxy
// port holds listening sockets for as long as it lives, so this limit decides how many ports the
// manager can run.
#pragma once
#include <cstdint>

namespace vostek::platform {

struct OpenFileLimit {
  std::uint64_t soft = 0;  // what the process may hold now
  std::uint64_t hard = 0;  // the most the system lets it raise the soft limit to
  bool unlimited = false;  // no limit at all (soft and hard hold the largest value)
};

// The limit as it stands.
OpenFileLimit CurrentOpenFileLimit();

// Raises the soft limit to the hard limit (a start under the desktop's default of 1024 would run
// out long before the system does) and returns the limit afterwards; when the raise is refused,
// the limit as it was.
OpenFileLimit RaiseOpenFileLimit();

}  // namespace vostek::platform
