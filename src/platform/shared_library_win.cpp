#include "platform/shared_library.hpp"

#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <vector>

#include "platform/wide_text_win.hpp"

namespace vostek::platform {

void* OpenLibrary(const std::string& name) {
  // Searched in the program's folder and the system folders only, never the working folder.
  return reinterpret_cast<void*>(::LoadLibraryExW(Wide(name).c_str(), nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS));
}

void* FindSymbol(void* library, const char* name) {
  if (library) return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library), name));
  // Windows has no global symbol table: each module loaded so far is asked in turn.
  std::vector<HMODULE> modules(256);
  DWORD needed = 0;
  if (!::EnumProcessModules(::GetCurrentProcess(), modules.data(), static_cast<DWORD>(modules.size() * sizeof(HMODULE)),
                            &needed))
    return nullptr;
  modules.resize(std::min<std::size_t>(modules.size(), needed / sizeof(HMODULE)));
  for (HMODULE module : modules) {
    if (auto* found = reinterpret_cast<void*>(::GetProcAddress(module, name))) return found;
  }
  return nullptr;
}

}  // namespace vostek::platform
