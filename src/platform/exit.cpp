#include "platform/exit.hpp"

#include <cstdio>
#include <cstdlib>

#include "platform/gathered_writer.hpp"

namespace vostek {

void ExitNow(int status) {
  FlushGatheredWriters();
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}

}  // namespace vostek
