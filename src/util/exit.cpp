#include "util/exit.hpp"

#include <unistd.h>

#include <cstdio>

#include "util/runlog.hpp"

namespace vostek {

void ExitNow(int status) {
  runlog::Flush();
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(status);
}

}  // namespace vostek
