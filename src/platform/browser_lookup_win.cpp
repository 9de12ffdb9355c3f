#include <windows.h>
#include <shlobj.h>

#include "platform/browser_lookup.hpp"
#include "platform/file.hpp"
#include "platform/wide_text_win.hpp"
#include "util/text.hpp"

namespace vostek::platform {
namespace {

std::string Native(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

bool IsProgramFile(const std::string& path) {
  auto status = StatusOf(path);
  return status && status->regular;
}

// The default value of the command's App Paths key below `root`, in either registry view; its
// environment variables expanded and its quotes taken off.
std::string AppPath(HKEY root, const std::string& command) {
  const std::wstring key = L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\" + Wide(command);
  for (DWORD view : {DWORD{0}, DWORD{RRF_SUBKEY_WOW6464KEY}, DWORD{RRF_SUBKEY_WOW6432KEY}}) {
    DWORD size = 0;
    // A REG_EXPAND_SZ value passes as REG_SZ, expanded by the call.
    const DWORD flags = RRF_RT_REG_SZ | view;
    if (::RegGetValueW(root, key.c_str(), nullptr, flags, nullptr, nullptr, &size) != ERROR_SUCCESS || size == 0)
      continue;
    std::wstring value(size / sizeof(wchar_t), L'\0');
    if (::RegGetValueW(root, key.c_str(), nullptr, flags, nullptr, value.data(), &size) != ERROR_SUCCESS) continue;
    value.resize(::wcsnlen(value.c_str(), value.size()));
    std::string path(text::Trim(Narrow(value)));
    if (path.size() >= 2 && path.front() == '"' && path.back() == '"') path = path.substr(1, path.size() - 2);
    if (!path.empty()) return path;
  }
  return {};
}

std::string KnownFolder(REFKNOWNFOLDERID id) {
  wchar_t* path = nullptr;
  std::string out;
  if (::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path) == S_OK && path) out = Narrow(path);
  ::CoTaskMemFree(path);
  return out;
}

// Where the browser's installer puts it when the registry says nothing: for every user below
// Program Files (either one), for one user below the local application data.
bool InUsualFolders(const std::string& relative, std::string& path, std::string& error) {
  for (REFKNOWNFOLDERID folder : {FOLDERID_ProgramFiles, FOLDERID_ProgramFilesX86, FOLDERID_LocalAppData}) {
    const std::string base = KnownFolder(folder);
    if (base.empty()) continue;
    if (ResolveExecutable(base + "\\" + relative, path, error)) return true;
  }
  return false;
}

bool Find(const std::vector<std::string>& commands, const std::string& relative, std::string& path,
          std::string& error) {
  if (FindBrowser(commands, path, error)) return true;
  const std::string searched = error;
  if (InUsualFolders(relative, path, error)) return true;
  error = searched + ", nor below Program Files or the local application data (" + relative + ")";
  return false;
}

}  // namespace

bool ResolveExecutable(const std::string& path, std::string& real, std::string& error) {
  if (!IsProgramFile(path)) {
    error = "\"" + path + "\" is not an executable file";
    return false;
  }
  // A shortcut or a link is not followed: the browsers are started by their own executables.
  const std::wstring wide = Wide(Native(path));
  const DWORD n = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  std::wstring full(n, L'\0');
  if (n == 0 || ::GetFullPathNameW(wide.c_str(), n, full.data(), nullptr) == 0) {
    real = Native(path);
    return true;
  }
  full.resize(::wcsnlen(full.c_str(), full.size()));
  real = Narrow(full);
  return true;
}

bool FindBrowser(const std::vector<std::string>& commands, std::string& path, std::string& error) {
  for (const auto& command : commands) {
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
      const std::string registered = AppPath(root, command);
      if (!registered.empty() && ResolveExecutable(registered, path, error)) return true;
    }
  }
  wchar_t buf[32768];
  const DWORD n = ::GetEnvironmentVariableW(L"PATH", buf, static_cast<DWORD>(std::size(buf)));
  const std::string pathList = n > 0 && n < std::size(buf) ? Narrow(std::wstring_view(buf, n)) : std::string();
  for (const auto& command : commands) {
    for (const auto& dir : text::Split(pathList, ";")) {
      std::string folder(text::Trim(dir));
      if (folder.size() >= 2 && folder.front() == '"' && folder.back() == '"') folder = folder.substr(1, folder.size() - 2);
      if (folder.empty()) continue;
      if (IsProgramFile(folder + "\\" + command) && ResolveExecutable(folder + "\\" + command, path, error)) return true;
    }
  }
  std::string names;
  for (const auto& c : commands) names += (names.empty() ? "" : ", ") + c;
  error = "none of " + names + " was found in the registry's App Paths or on PATH";
  return false;
}

bool FindChromePath(std::string& path, std::string& error) {
  return Find({"chrome.exe"}, "Google\\Chrome\\Application\\chrome.exe", path, error);
}

bool FindEdgePath(std::string& path, std::string& error) {
  return Find({"msedge.exe"}, "Microsoft\\Edge\\Application\\msedge.exe", path, error);
}

}  // namespace vostek::platform
