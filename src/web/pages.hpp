// The pages of the interface: every page path serves index.html, "/ws" the monitoring page.
#pragma once
#include <optional>
#include <string>

#include "api/http_types.hpp"

namespace vostek::web {

// The HTML of the page template of that file name in ./views (e.g. "index.html"); nullopt when
// the template cannot be rendered.
std::optional<std::string> RenderPage(const std::string& name);

// The single-page interface, served for every page path.
api::Response IndexPage(const api::Request& request);
// The live monitor page ("/ws").
api::Response MonitoringPage(const api::Request& request);

}  // namespace vostek::web
