// How the API handlers read the "port" field.
#pragma once
#include <cstdint>

#include "api/http_types.hpp"
#include "util/text.hpp"

namespace vostek::api {

// Absent, empty or exactly "0".
inline bool PortEmpty(const Request& r) {
  return !r.HasForm("port") || r.Form("port").empty() || r.Form("port") == "0";
}

// The port as a decimal number; a text that is no number is 0.
inline std::int64_t PortOf(const Request& r) { return text::IntOrZero(r.Form("port")); }

// The answer to a setting for a port that has no record: nothing is stored, since a setting
// that belongs to no port would be pushed and kept for ever.
inline constexpr const char* kNoSuchPort = "No such port: make the port first";

}  // namespace vostek::api
