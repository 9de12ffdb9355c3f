// The user's own settings: a JSON object in settings.json of the per-user configuration folder
// ($XDG_CONFIG_HOME/vostek-proxy-manager, else ~/.config/vostek-proxy-manager). Its keys are those
// of the shipped config/settings.json and override them; what the user changes in the interface
// is written here, so that the shipped file, read-only when installed, stays as shipped.
#pragma once
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <string>

#include "util/error.hpp"

namespace vostek::core {

std::string UserSettingsPath();

// The file's object; empty when it is missing or holds no JSON object (a damaged file is left as
// it is until the next save replaces it).
boost::json::object ReadUserSettings();

// Sets one key of the user's file, keeping the others, and writes the file whole. Settings read
// at start (GetSettings) see the value at the next start; a feature that changes at run time
// keeps its own current value.
[[nodiscard]] Error SaveUserSetting(const std::string& key, const boost::json::value& value);

}  // namespace vostek::core
