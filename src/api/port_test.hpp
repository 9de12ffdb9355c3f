// The port test: one GET through the port's upstream SOCKS5 server with the port's upstream login,
// the way the port's own traffic goes, answered with the detail view of the exchange.
#pragma once
#include "api/http_types.hpp"

namespace vostek::api {

// POST /api/test: fields "port", "url" (absent: the default test URL) and "headers" (a JSON
// array of {"key","value"}; a Proxy-Authorization among them is dropped). Blocks for the whole
// exchange. A failure (no such port, a password that cannot be read, the server refusing the login
// or the site, a broken answer) answers code -1 with the reason.
Response TestUse(const Request& req);

}  // namespace vostek::api
