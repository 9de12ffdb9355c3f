// How the API handlers read the "port" field and check the text fields.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>

#include "api/http_types.hpp"
#include "util/text.hpp"
#include "util/utf8.hpp"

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

// The message that refuses a text that is not UTF-8 ("user name" names the field). Such bytes
// are stored as UTF-8 on save, each turned into U+FFFD: a login would work until the next start
// and be refused from then on, a name would change under the user's eyes.
inline std::string NotUtf8Message(const std::string& what) {
  return "The " + what + " is not valid UTF-8 text; it would change when saved. Type it again";
}

// The refusal for the first of the form fields (key, what it is called) that is not valid UTF-8,
// or empty when they all are.
inline std::string RefusalOfNonUtf8(const Request& r,
                                    std::initializer_list<std::pair<const char*, const char*>> fields) {
  for (const auto& [key, what] : fields) {
    if (!text::IsValidUtf8(r.Form(key))) return NotUtf8Message(what);
  }
  return {};
}

}  // namespace vostek::api
