#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/resources.hpp"

namespace vostek::platform {
namespace {

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The path without its last element ("/usr/bin/x" → "/usr/bin", "/x" → "/").
std::string Parent(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string Join(const std::string& folder, std::string_view relative) {
  std::string out = folder;
  if (out.empty() || out.back() != '/') out += '/';
  out += relative;
  return out;
}

}  // namespace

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

std::string ResourceDirFor(const std::string& exePath, const std::string& override) {
  if (!override.empty()) return override;
  const std::string above = Parent(Parent(exePath));
  if (IsFolder(Join(above, "views")) && IsFolder(Join(above, "config"))) return above;
  return Join(above, kInstalledResourceFolder);
}

const std::string& ResourceDir() {
  static const std::string dir = [] {
    const char* v = std::getenv(kResourceDirVariable);
    return ResourceDirFor(OwnExecutablePath(), v ? v : "");
  }();
  return dir;
}

std::string ResourcePath(std::string_view relative) { return Join(ResourceDir(), relative); }

}  // namespace vostek::platform
