#include "web/pages.hpp"

#include "templates/templates.hpp"
#include "platform/console.hpp"

namespace vostek::web {
namespace {

api::Response PageResponse(const std::string& name) {
  api::Response r;
  auto html = RenderPage(name);
  if (!html) {
    // Without its template the page cannot be made: the request ends without a reply.
    r.closeWithoutReply = true;
    return r;
  }
  r.contentType = "text/html; charset=utf-8";
  r.body = std::move(*html);
  return r;
}

}  // namespace

std::optional<std::string> RenderPage(const std::string& name) {
  std::string html, error;
  if (!templates::RenderTemplate(name, html, error)) {
    console::Line(error);
    return std::nullopt;
  }
  return html;
}

api::Response IndexPage(const api::Request&) { return PageResponse("index.html"); }
api::Response MonitoringPage(const api::Request&) { return PageResponse("monitoring.html"); }

}  // namespace vostek::web
