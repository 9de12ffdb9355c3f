// Windows sets no limit of its own on the handles and sockets a process holds (beyond memory), so
// there is nothing to raise and no port count it refuses.
#include <limits>

#include "platform/open_files.hpp"

namespace vostek::platform {

OpenFileLimit CurrentOpenFileLimit() {
  constexpr auto kMost = std::numeric_limits<std::uint64_t>::max();
  return {kMost, kMost, true};
}

OpenFileLimit RaiseOpenFileLimit() { return CurrentOpenFileLimit(); }

}  // namespace vostek::platform
