// What the tests change around them, written once for every system: a fresh temporary folder and
// the process's environment variables.
#pragma once
#include <string>

namespace vostek::test {

// The variable that moves the user's folders (home, Documents, settings) for a test: Linux's
// HOME; on Windows, whose known folders follow no variable, the program's own VOSTEK_HOME.
#ifdef _WIN32
inline constexpr const char* kHomeVariable = "VOSTEK_HOME";
#else
inline constexpr const char* kHomeVariable = "HOME";
#endif

// Whether files carry POSIX permission bits that the tests can check (Windows has access lists).
#ifdef _WIN32
inline constexpr bool kPosixModes = false;
#else
inline constexpr bool kPosixModes = true;
#endif

// A new, empty folder below the system's temporary folder, named "<prefix>-<random>".
std::string MakeTempDir(const std::string& prefix);

void SetEnv(const char* name, const std::string& value);
void UnsetEnv(const char* name);

}  // namespace vostek::test
