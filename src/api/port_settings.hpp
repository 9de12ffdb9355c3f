// The settings of one port: its rule, its name with its access lists, and its browser launch
// settings.
#pragma once
#include <string>
#include <string_view>

#include "api/http_types.hpp"

namespace vostek::api {

Response GetRules(const Request& request);
Response SetRules(const Request& request);
Response GetSetting(const Request& request);
Response SetSetting(const Request& request);
Response GetChromeInfo(const Request& request);
Response SetChromeInfo(const Request& request);

// "1", "t", "T", "TRUE", "true", "True" are true; anything else is false.
bool ParseBool(std::string_view text);

// Standard Base64 decoded as far as it goes: the bytes of the groups before the first one that
// does not decode.
std::string Base64DecodePrefix(std::string_view text);

}  // namespace vostek::api
