// Starting the manager at login, turned on and off by the user in the general settings.
#pragma once
#include "api/http_types.hpp"

namespace vostek::api {

// The shipped template of the autostart entry, below the resource folder.
inline constexpr const char* kAutostartTemplatePath = "config/autostart.desktop";

// POST /api/info/autostart: {"enabled": whether the user's entry exists, "file": its path}.
Response GetAutostart(const Request& request);
// POST /api/setting/autostart with "enabled" ("1"/"true" on, "0"/"false" off): writes the
// user's entry from the shipped template, or removes it; answers as GetAutostart.
Response SetAutostart(const Request& request);

}  // namespace vostek::api
