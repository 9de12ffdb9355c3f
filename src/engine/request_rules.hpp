// The port's URL rules for one request or target of a proxy client: every request on a
// connection is checked, first or later, whatever its size, on the whole text that names it.
#pragma once
#include <string>

#include "config/models.hpp"

namespace vostek::engine {

struct Session;

// checked: a plain request's absolute URL, or "host:port" of a CONNECT or SOCKS5 target. False
// when a rule refuses it; the refusal has then left its usage record and its log lines, and the
// caller answers the client in its own protocol.
bool PassesUrlRules(Session& s, const std::string& checked, const config::ProxyLists& record);

}  // namespace vostek::engine
