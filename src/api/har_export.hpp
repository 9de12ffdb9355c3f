// The inspection ports' captured exchanges: the HAR download of a port and time range, and one
// exchange in full for the log page's detail view.
#pragma once
#include "api/http_types.hpp"

namespace vostek::api {

// GET and POST /api/har/download: "port" (empty or "all": every port), "from" and "to" (ms since
// 1970 UTC; empty: open end), from the form or the query.
Response HarDownload(const Request& req);
// POST /api/har/exchange: "id", the "uuid" of the exchange's usage record.
Response HarExchange(const Request& req);

}  // namespace vostek::api
