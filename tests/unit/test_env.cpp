#include "test_env.hpp"

#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>

namespace vostek::test {

std::string MakeTempDir(const std::string& prefix) {
  namespace fs = std::filesystem;
  std::random_device seed;
  std::mt19937_64 random(seed());
  const fs::path base = fs::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path dir = base / (prefix + "-" + std::to_string(random() % 1000000000));
    // create_directory is false when the name was taken: another name is tried.
    if (fs::create_directory(dir)) return dir.generic_string();
  }
  throw std::runtime_error("cannot make a temporary folder in " + base.string());
}

// The C libraries name these differently: POSIX's setenv and unsetenv, Microsoft's _putenv_s,
// where an empty value removes the variable.
void SetEnv(const char* name, const std::string& value) {
#ifdef _WIN32
  _putenv_s(name, value.c_str());
#else
  setenv(name, value.c_str(), 1);
#endif
}

void UnsetEnv(const char* name) {
#ifdef _WIN32
  _putenv_s(name, "");
#else
  unsetenv(name);
#endif
}

}  // namespace vostek::test
