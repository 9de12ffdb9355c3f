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

}  // namespace vostek::api
