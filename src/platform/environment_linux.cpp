#include <cstdlib>

#include "platform/environment.hpp"

namespace vostek::platform {

std::optional<std::string> EnvironmentValue(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string(v);
}

}  // namespace vostek::platform
