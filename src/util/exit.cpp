#include "util/exit.hpp"

#include <unistd.h>

#include <cstdio>

#include "util/gathered_writer.hpp"

namespace vostek {

void ExitNow(int status) {
  FlushGatheredWriters();
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(status);
}

}  // namespace vostek
