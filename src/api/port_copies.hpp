// What a new port made from another, or made without a form, gets: the name of a copy, the
// Chrome setting, and the browser settings as the account service is sent them.
#pragma once
#include <cstdint>
#include <string>

#include "config/port_store.hpp"

namespace vostek::api {

// The Chrome setting made together with a new port.
config::BrowserSetting DefaultChromeSetting(std::int64_t port);

// The source's Chrome setting moved to the new port, or the default when the source has none.
config::BrowserSetting ChromeSettingOfCopy(const config::PortState& state, std::int64_t source, std::int64_t port);

// A port made from another starts as a new port: with no connections, no traffic and no last
// status of its own, and otherwise the source's record.
config::ProxyLists FreshCopyOf(const config::ProxyLists& source);

// The name of the next copy of a port named `name`: name + "_copy_" + n, n one more than the
// copies named so far, and never a name another port already has.
std::string NextCopyName(const config::PortState& state, const std::string& name);

// {"chrome": every Chrome setting} as compact JSON, the "browser_type" of a push.
std::string ChromeSettingsJson(const config::PortState& state);

}  // namespace vostek::api
