// The settings that belong to no single port (the two global whitelists, which clients the ports
// accept, the columns of the port table, the whole configuration document) and the lookup lists
// of the browser settings form (time zones, languages, user agents).
#pragma once
#include <boost/json/array.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "api/http_types.hpp"

namespace vostek::api {

// The lookup files, below the resource folder (platform/resources.hpp).
inline constexpr const char* kTimeZonePath = "config/timezone.json";
inline constexpr const char* kLanguagePath = "config/language.json";
inline constexpr const char* kUserAgentPath = "config/user_agent.json";

Response GetGeneralInfo(const Request& request);
Response SetGeneralInfo(const Request& request);
// Which clients the proxy and inspection ports accept: field "accept_clients", "this_computer"
// or "local_network"; kept in the user's settings file and in force at once.
Response SetAcceptClients(const Request& request);
Response GetColumn(const Request& request);
Response SetColumn(const Request& request);
Response GetConfigJson(const Request& request);
Response DownloadConfigJson(const Request& request);
Response GetTimeZone(const Request& request);
Response GetLanguage(const Request& request);
Response GetUserAgent(const Request& request);

// A lookup file's text as the list it answers: an array of objects with text members "code"
// and "name" (and, with withSort, the integer "sort"), other members dropped. Anything else
// gives an empty list. With withSort the list is ordered by "sort", largest first, stably.
boost::json::array DecodeLookupList(std::string_view text, bool withSort);

}  // namespace vostek::api
