#include <windows.h>

#include "platform/autostart.hpp"
#include "platform/quoted_command_line.hpp"
#include "platform/resources.hpp"
#include "platform/wide_text_win.hpp"

namespace vostek::platform {
namespace {

constexpr const wchar_t* kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const wchar_t* kValueName = L"Vostek Proxy Manager";

std::string WithBackslashes(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

}  // namespace

std::string AutostartEntryPath() { return "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\\" + Narrow(kValueName); }

// RRF_RT_REG_SZ also admits a REG_EXPAND_SZ value, which the call expands; asking for
// REG_EXPAND_SZ itself would need RRF_NOEXPAND.
bool AutostartEnabled() {
  return ::RegGetValueW(HKEY_CURRENT_USER, kRunKey, kValueName, RRF_RT_REG_SZ, nullptr, nullptr, nullptr) ==
         ERROR_SUCCESS;
}

// The Run key's data is a command line: the program's path, in quotes when it holds a blank.
std::string AutostartEntryFor(const std::string&, const std::string& programPath) {
  return QuotedCommandLine({WithBackslashes(programPath)});
}

Error EnableAutostart(const std::string& templateText) {
  const std::string program = OwnExecutablePath();
  if (program.empty()) return Error("The program's own path is unknown: the autostart entry was not written");
  const std::wstring data = Wide(AutostartEntryFor(templateText, program));
  HKEY key = nullptr;
  LSTATUS status = ::RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
  if (status == ERROR_SUCCESS) {
    status = ::RegSetValueExW(key, kValueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                              static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
    ::RegCloseKey(key);
  }
  if (status != ERROR_SUCCESS)
    return Error("The autostart entry " + AutostartEntryPath() + " could not be written: " +
                 SystemErrorText(static_cast<unsigned long>(status)));
  return {};
}

Error DisableAutostart() {
  const LSTATUS status = ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, kValueName);
  if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
    return Error("The autostart entry " + AutostartEntryPath() + " could not be removed: " +
                 SystemErrorText(static_cast<unsigned long>(status)));
  return {};
}

}  // namespace vostek::platform
