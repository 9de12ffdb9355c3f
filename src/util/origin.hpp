// Whether a browser's Origin header names this machine's loopback interface.
#pragma once
#include <string_view>

namespace vostek::util {

// True for an origin whose host is 127.0.0.1, localhost or [::1], with or without a port,
// whatever its scheme. "null", a missing scheme or another host are not loopback.
bool IsLoopbackOrigin(std::string_view origin);

}  // namespace vostek::util
