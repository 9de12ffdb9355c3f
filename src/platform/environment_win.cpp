#include <windows.h>

#include "platform/environment.hpp"
#include "platform/wide_text_win.hpp"

namespace vostek::platform {

std::optional<std::string> EnvironmentValue(const char* name) {
  const std::wstring wideName = Wide(name);
  const DWORD size = ::GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
  if (size == 0) {
    // Set to the empty text, or not set at all.
    if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  std::wstring value(size, L'\0');
  const DWORD n = ::GetEnvironmentVariableW(wideName.c_str(), value.data(), size);
  if (n == 0 || n >= size) return std::nullopt;
  value.resize(n);
  return Narrow(value);
}

}  // namespace vostek::platform
