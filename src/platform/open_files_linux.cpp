#include <sys/resource.h>

#include <limits>

#include "platform/open_files.hpp"

namespace vostek::platform {
namespace {

std::uint64_t Figure(rlim_t value) {
  return value == RLIM_INFINITY ? std::numeric_limits<std::uint64_t>::max() : static_cast<std::uint64_t>(value);
}

OpenFileLimit Of(const rlimit& r) {
  OpenFileLimit limit;
  limit.soft = Figure(r.rlim_cur);
  limit.hard = Figure(r.rlim_max);
  limit.unlimited = r.rlim_cur == RLIM_INFINITY;
  return limit;
}

}  // namespace

OpenFileLimit CurrentOpenFileLimit() {
  rlimit r{};
  if (getrlimit(RLIMIT_NOFILE, &r) != 0) return {};
  return Of(r);
}

OpenFileLimit RaiseOpenFileLimit() {
  rlimit r{};
  if (getrlimit(RLIMIT_NOFILE, &r) != 0) return {};
  if (r.rlim_cur != r.rlim_max) {
    rlimit raised = r;
    raised.rlim_cur = r.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) r = raised;
  }
  return Of(r);
}

}  // namespace vostek::platform
