// What the tests change around them, written once for every system: a fresh temporary folder and
// the process's environment variables.
#pragma once
#include <filesystem>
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

// Whether a capture of standard output (testing::internal::CaptureStdout) sees the console's lines.
// Windows' console writer keeps the handle it was given at its first line, which the capture's
// redirection of descriptor 1 does not change.
#ifdef _WIN32
inline constexpr bool kCapturesConsole = false;
#else
inline constexpr bool kCapturesConsole = true;
#endif

// Whether the tests run under Wine, which keeps the name of a deleted file until its last handle
// closes: Windows removes the name at once (or refuses to open it again), so a writer holding the
// file sees it gone; under Wine it cannot.
bool RunsUnderWine();

// A new, empty folder below the system's temporary folder, named "<prefix>-<random>".
std::string MakeTempDir(const std::string& prefix);

// Removes a test's folder and what it holds, as far as it can: Windows keeps the name of a file that
// this process still holds open (the run log, the exchange store) until it is closed, and
// std::filesystem::remove_all would wait on such a name for ever. What cannot go stays behind.
void RemoveTempDir(const std::filesystem::path& dir);

void SetEnv(const char* name, const std::string& value);
void UnsetEnv(const char* name);

}  // namespace vostek::test
