#include <windows.h>

#include "platform/resources.hpp"
#include "platform/wide_text_win.hpp"

namespace vostek::platform {

std::string OwnExecutablePath() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return {};
    if (n < buf.size()) {
      buf.resize(n);
      return NarrowPath(buf);
    }
    buf.resize(buf.size() * 2);  // the path was cut short
  }
}

ResourceLayout ResourceLayoutFor(const std::string& programFolder, const std::string& above) {
  // An installed program has views/ and config/ beside it; a build tree has them one folder up.
  return {{programFolder, above}, programFolder};
}

}  // namespace vostek::platform
