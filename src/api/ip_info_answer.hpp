// What an IP-information page answers about the address a request came from: a JSON object (the
// address under "ip", "query" or "origin", and, when it holds them, the country and the city) or
// a plain text holding just the address.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace vostek::api {

struct ExitInfo {
  std::string ip;
  std::string country;
  std::string city;
};

// True with the address (and what else the answer holds); false with a message saying what the
// answer lacked.
bool ReadIpInfoAnswer(std::string_view body, ExitInfo& out, std::string& error);

// The start of an answer, for a message: trimmed, at most `max` bytes and an ellipsis.
std::string ShortAnswer(std::string_view body, std::size_t max = 80);

// An IPv4 or IPv6 address as text (no port, no brackets).
bool IsIpAddress(std::string_view text);

}  // namespace vostek::api
