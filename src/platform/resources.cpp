#include "platform/resources.hpp"

#include "platform/environment.hpp"
#include "platform/file.hpp"

namespace vostek::platform {
namespace {

bool IsFolder(const std::string& path) {
  auto status = StatusOf(path);
  return status && status->folder;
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

std::string ResourceDirFor(const std::string& exePath, const std::string& override) {
  if (!override.empty()) return override;
  const std::string folder = Parent(exePath);
  const ResourceLayout layout = ResourceLayoutFor(folder, Parent(folder));
  for (const auto& candidate : layout.tried) {
    if (IsFolder(Join(candidate, "views")) && IsFolder(Join(candidate, "config"))) return candidate;
  }
  return layout.otherwise;
}

const std::string& ResourceDir() {
  static const std::string dir = [] {
    return ResourceDirFor(OwnExecutablePath(), EnvironmentValue(kResourceDirVariable).value_or(""));
  }();
  return dir;
}

std::string ResourcePath(std::string_view relative) { return Join(ResourceDir(), relative); }

}  // namespace vostek::platform
