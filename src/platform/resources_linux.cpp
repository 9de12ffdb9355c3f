#include <unistd.h>

#include "platform/resources.hpp"

namespace vostek::platform {

std::string OwnExecutablePath() {
  std::string buf(4096, '\0');
  ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return {};
  buf.resize(static_cast<size_t>(n));
  // A program replaced while it runs (a package upgrade) reads as "<path> (deleted)"; its path is
  // still the one to start.
  constexpr std::string_view kDeleted = " (deleted)";
  if (buf.size() > kDeleted.size() && buf.compare(buf.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0)
    buf.resize(buf.size() - kDeleted.size());
  return buf;
}

ResourceLayout ResourceLayoutFor(const std::string&, const std::string& above) {
  // <root> for a program in <root>/build; <prefix> for one in <prefix>/bin.
  return {{above}, (above == "/" ? above : above + "/") + kInstalledResourceFolder};
}

}  // namespace vostek::platform
