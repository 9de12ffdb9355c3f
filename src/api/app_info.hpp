// What the interface needs to know about the running program before it shows a page: its
// version, whether an account service is set up (sign-in or local mode), where the monitoring
// WebSocket listens and where help is.
#pragma once
#include "api/http_types.hpp"

namespace vostek::api {

// GET /api/app_info: code 0, data {"version", "account_service", "account_service_url",
// "monitor_port", "help_center_url", "ca_cert_path"}.
Response AppInfo(const Request& request);

}  // namespace vostek::api
