// The port test: one GET through the port's upstream server, spoken to as an HTTP proxy with the
// port's upstream login, answered with the detail view of the exchange.
#pragma once
#include "api/http_types.hpp"

namespace vostek::api {

// POST /api/test: fields "port", "url" (absent: the default test URL) and "headers" (a JSON
// array of {"key","value"}). Blocks for the whole exchange. A failure answers an empty body.
Response TestUse(const Request& req);

}  // namespace vostek::api
