#pragma once
#include <string>

namespace vostek::platform {

// The machine's first IPv4 address that is not a loopback address, in the order the system
// lists interfaces; empty when there is none.
std::string GetInternalIp();

}  // namespace vostek::platform
