// Making many copies of one port at once, each on its own local port.
#pragma once
#include "api/http_types.hpp"

namespace vostek::api {

inline constexpr std::int64_t kMaxCopies = 500;

// Fields: "port" (the source), "count" (1..500), "session" (for the push). The copies take the
// free local ports after the highest port, in one store change (all of them or none); a copy of
// a port that keeps a session gets a session id of its own, so that each leaves from its own
// address.
Response MultiplyPort(const Request& request);

}  // namespace vostek::api
