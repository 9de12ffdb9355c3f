#pragma once
#include <string>

namespace vostek::platform {

// The machine's first IPv4 address that is not a loopback address, in the order the system
// lists interfaces; empty when there is none.
std::string GetInternalIp();

}  // namespace vostek::platform

namespace vostek::platform {

// Whether a TCP listener could be opened on the port on every local address (dual-stack where
// the system has IPv6), as the port's own listener would open it. The listener is closed at
// once. On false, error tells why.
bool CanListen(long port, std::string& error);

}  // namespace vostek::platform
