// The user's folders from the shell's known folders: they follow the user wherever Windows was
// told to move them (a Documents folder on another drive, or synchronised elsewhere).
#include <windows.h>
#include <shlobj.h>

#include "platform/paths.hpp"
#include "platform/wide_text_win.hpp"

namespace vostek::platform {
namespace {

std::string KnownFolder(REFKNOWNFOLDERID id) {
  wchar_t* path = nullptr;
  std::string out;
  if (::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path) == S_OK && path) out = NarrowPath(path);
  ::CoTaskMemFree(path);
  return out;
}

std::string Environment(const wchar_t* name) {
  wchar_t buf[32768];
  const DWORD n = ::GetEnvironmentVariableW(name, buf, static_cast<DWORD>(std::size(buf)));
  return n > 0 && n < std::size(buf) ? NarrowPath(std::wstring_view(buf, n)) : std::string();
}

bool IsFolder(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A drive ("C:") or a share ("//server/share"): there or not, never made.
bool IsRoot(const std::string& path) {
  if (path.size() == 2 && path[1] == ':') return true;
  const bool share = path.size() > 2 && (path[0] == '/' || path[0] == '\\') && (path[1] == '/' || path[1] == '\\');
  if (!share) return false;
  size_t separators = 0;
  for (char c : path) separators += c == '/' || c == '\\';
  return separators <= 3;
}

// Windows gives no variable that moves the known folders (as HOME does on Linux): this one stands
// for the whole profile, with Documents and the roaming application data below it.
std::string HomeOverride() { return Environment(L"VOSTEK_HOME"); }

}  // namespace

std::string HomeDir() {
  if (std::string home = HomeOverride(); !home.empty()) return home;
  std::string home = KnownFolder(FOLDERID_Profile);
  return home.empty() ? Environment(L"USERPROFILE") : home;
}

std::string DocumentsDir() {
  if (const std::string home = HomeOverride(); !home.empty()) return home + "/Documents";
  std::string documents = KnownFolder(FOLDERID_Documents);
  if (!documents.empty()) return documents;
  const std::string home = HomeDir();
  return home.empty() ? home : home + "/Documents";
}

std::string UserConfigDir() {
  if (const std::string home = HomeOverride(); !home.empty()) return home + "/AppData/Roaming/vostek-proxy-manager";
  std::string roaming = KnownFolder(FOLDERID_RoamingAppData);
  if (roaming.empty()) roaming = Environment(L"APPDATA");
  return roaming.empty() ? roaming : roaming + "/vostek-proxy-manager";
}

bool MakeDirs(const std::string& path, unsigned mode) {
  if (path.empty()) return false;
  const std::wstring wide = Wide(path);
  if (IsFolder(wide)) return true;
  if (::GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES) return false;  // a file by that name
  const size_t slash = path.find_last_of("/\\");
  if (slash != std::string::npos && slash > 0 && !IsRoot(path.substr(0, slash)) &&
      !MakeDirs(path.substr(0, slash), mode))
    return false;
  return ::CreateDirectoryW(wide.c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS;
}

}  // namespace vostek::platform
