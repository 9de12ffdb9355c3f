// The session id inside an upstream user name. The user name is a row of "-" separated tokens
// (account, then key and value tokens such as zone, region, session); the upstream service keeps
// one exit address per session value, so a new value means a new exit address.
#pragma once
#include <optional>
#include <string>

#include "config/models.hpp"

namespace vostek::config {

// The value after the last "session" token (case-sensitive, as the "user" token is read);
// nullopt when the user name has no session token. A "session" token at the end gives "".
std::optional<std::string> SessionIdOf(const std::string& username);

// The user name with its session value replaced by id; every other token stays as it was. A
// user name without a session token gets "-session-" + id at its end.
std::string WithSessionId(const std::string& username, const std::string& id);

// A new random session id: 12 characters of a-z and 0-9.
std::string NewSessionId();

// The port keeps an exit address for a while: its session minutes are set or its user name
// carries a session id. Only such a port can be given a fresh session.
bool HasStickySession(const ProxyLists& record);

// Gives the record a new session id in its user name (and as its sessid); returns the id.
std::string RenewSession(ProxyLists& record);

}  // namespace vostek::config
