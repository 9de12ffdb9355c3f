#include "test_env.hpp"

#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>
#ifdef _WIN32
#include <windows.h>
#endif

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

bool RunsUnderWine() {
#ifdef _WIN32
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
  return false;
#endif
}

void RemoveTempDir(const std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  std::error_code listing;
  for (fs::directory_iterator it(dir, listing), end; !listing && it != end; it.increment(listing)) {
    std::error_code ignored;
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      RemoveTempDir(it->path());
    } else {
      fs::remove(it->path(), ignored);
    }
  }
  std::error_code ignored;
  fs::remove(dir, ignored);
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
