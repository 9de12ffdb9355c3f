// Libraries loaded by name while the program runs, for a feature (the tray) that must not make
// the program need them installed.
#pragma once
#include <string>

namespace vostek::platform {

// The library, loaded with its symbols visible to those loaded after it; null when it is missing.
// It stays loaded for the rest of the process.
void* OpenLibrary(const std::string& name);
// A function or object of `library`, or of any library loaded so far when `library` is null;
// null when there is none by that name.
void* FindSymbol(void* library, const char* name);

}  // namespace vostek::platform
