// What the tests change around them, written once for every system: a fresh temporary folder and
// the process's environment variables.
#pragma once
#include <string>

namespace vostek::test {

// A new, empty folder below the system's temporary folder, named "<prefix>-<random>".
std::string MakeTempDir(const std::string& prefix);

void SetEnv(const char* name, const std::string& value);
void UnsetEnv(const char* name);

}  // namespace vostek::test
