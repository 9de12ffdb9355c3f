// Whether a browser's Origin header names this machine's loopback interface, and whether it is
// the manager's own page.
#pragma once
#include <cstdint>
#include <string_view>

namespace vostek::util {

// True for an origin whose host is 127.0.0.1, localhost or [::1], with or without a port,
// whatever its scheme. "null", a missing scheme or another host are not loopback.
bool IsLoopbackOrigin(std::string_view origin);

// True only for the pages the manager serves itself: "http://" with 127.0.0.1, localhost (any
// letter case) or [::1] and the given port (no port only when it is 80, HTTP's own). Another
// local program's page (another port, another scheme) is not ours: it must not drive the API.
bool IsOwnOrigin(std::string_view origin, std::int64_t port);

}  // namespace vostek::util
