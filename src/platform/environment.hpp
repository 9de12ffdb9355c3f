// The process's environment variables, as UTF-8 text on every system.
#pragma once
#include <optional>
#include <string>

namespace vostek::platform {

// The variable's value; none when it is not set. (Windows: read as UTF-16 and converted, where
// getenv would give the text in the system's narrow code page.)
std::optional<std::string> EnvironmentValue(const char* name);

}  // namespace vostek::platform
