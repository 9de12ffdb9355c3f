// The log page's handlers: list, empty and download the use log.
#pragma once
#include "api/http_types.hpp"

namespace vostek::api {

Response LogRecord(const Request& req);    // POST /api/log/list
Response ClearLog(const Request& req);     // POST /api/log/clear
Response DownloadLog(const Request& req);  // GET and POST /api/log/download

}  // namespace vostek::api
