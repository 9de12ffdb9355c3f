// Writing a whole buffer to a descriptor, however many writes it takes.
#pragma once
#include <string_view>

namespace vostek {

// Retries interrupted and partial writes; false when a write fails (errno tells why).
bool WriteAll(int fd, std::string_view bytes);

}  // namespace vostek
