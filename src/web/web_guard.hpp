// Who may talk to the management web service. It listens on the loopback address only, but a
// web page in the user's browser could still reach it: a foreign page posting forms to it
// (cross-site requests) or a foreign name resolving to 127.0.0.1 (DNS rebinding). Requests are
// refused unless they are addressed to a loopback name with the service's port and come from
// no foreign origin.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vostek::web {

// "127.0.0.1", "localhost" (any letter case) or "[::1]", each with ":" and the API port; a
// Host without a port only when the API port is 80.
bool IsLoopbackHost(std::string_view host, std::int64_t apiPort);

struct GuardInput {
  std::vector<std::string> hosts;    // every Host header value
  std::vector<std::string> origins;  // every Origin header value
  std::string fetchSite;             // Sec-Fetch-Site, empty when absent
};

// True when the request may be served.
bool RequestAllowed(const GuardInput& in, std::int64_t apiPort);

// The cross-origin headers every reply carries; Access-Control-Allow-Origin only for the
// service's own origin.
std::vector<std::pair<std::string, std::string>> CrossOriginHeaders(std::string_view origin, std::int64_t apiPort);

}  // namespace vostek::web
