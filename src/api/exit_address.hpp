// The exit address of ports: through each port, as one of its clients would, the manager fetches
// the IP-information page (the ip_info_url setting) and reads the address the page saw, with the
// country and the city when the page names them. Several ports are checked at once, a bounded
// number at a time.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "api/http_types.hpp"

namespace vostek::api {

// At most this many ports are asked at the same time.
inline constexpr std::size_t kExitChecksInFlight = 8;

// POST /api/exit_address: "ports" (numbers separated by commas or spaces) or "port". Answers a
// list in the order asked: {"port", "ip", "country", "city", "time" (ms), "error"}.
Response ExitAddress(const Request& req);

// The ports of a "ports" text, each once in the order given; false for a text that holds
// anything but port numbers.
bool ReadPortList(const std::string& text, std::vector<std::int64_t>& ports);

}  // namespace vostek::api
