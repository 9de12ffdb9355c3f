#include "api/port_test.hpp"

#include <boost/json.hpp>
#include <boost/url/parse.hpp>

#include "api/import_lines.hpp"
#include "core/settings.hpp"
#include "config/port_store.hpp"
#include "monitor/detail_maps.hpp"
#include "platform/http_client.hpp"
#include "platform/console.hpp"
#include "util/json.hpp"
#include "util/text.hpp"

namespace vostek::api {
namespace {

// The "headers" field: entries read up to the first one that does not fit; an error is not
// reported.
std::vector<std::pair<std::string, std::string>> ReadHeaders(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> out;
  if (text.empty()) return out;
  auto v = json::Parse(text);
  if (!v || !v->is_array()) return out;
  for (const auto& e : v->get_array()) {
    if (!e.is_object()) break;
    std::string key, value;
    json::Read(e.get_object(), "key", key);
    json::Read(e.get_object(), "value", value);
    out.emplace_back(std::move(key), std::move(value));
  }
  return out;
}

// A header the user adds must not carry a proxy login: the login is the port's own, and through
// a SOCKS5 server such a header would go to the site.
bool IsProxyLogin(const std::string& name) { return text::ToLower(name) == "proxy-authorization"; }

// The port test shows the page it fetched; a body bigger than this fails the test instead of
// being held whole (and sent on to the interface).
constexpr std::size_t kPortTestBodyCap = 1024 * 1024;

}  // namespace

Response TestUse(const Request& req) {
  const std::string url = req.HasForm("url") ? req.Form("url") : core::IpInfoHttpUrl();
  auto headers = ReadHeaders(req.Form("headers"));
  std::erase_if(headers, [](const auto& h) { return IsProxyLogin(h.first); });
  const std::int64_t port = text::IntOrZero(req.Form("port"));
  const std::string portName = "port " + std::to_string(port);

  // The test goes the way the port's traffic goes: to the port's upstream SOCKS5 server with its
  // login, the site's name resolved there.
  std::optional<config::ProxyLists> record = config::Ports().Find(port);
  if (!record) return JsonReturn(-1, "There is no " + portName + " to test");
  if (record->Password.empty() && !record->SealedPassword.empty()) {
    return JsonReturn(-1, "The password of " + portName +
                              " was saved under another key and cannot be read: enter it again in the port's "
                              "settings, then test again");
  }
  if (std::string problem = ServerAddressProblem(record->Server); !problem.empty()) {
    console::Line("Error parsing proxy URL: " + problem);
    return JsonReturn(-1, "The upstream server of " + portName + " is not usable: " + problem);
  }
  std::string host;
  if (auto target = boost::urls::parse_uri_reference(url)) {
    host = std::string(target->encoded_host_and_port());
  }

  platform::ProxiedGet get;
  get.url = url;
  get.proxy = record->Server;
  get.kind = platform::ProxyKind::Socks5;
  get.proxyUser = record->Username;
  get.proxyPassword = record->Password;
  get.headers = std::move(headers);
  get.timeoutSeconds = static_cast<long>(std::max<std::int64_t>(0, core::GetSettings().portTestTimeoutSeconds));
  platform::ProxiedAnswer answer;
  std::string error;
  const char* step = nullptr;
  switch (platform::HttpGetViaProxy(get, kPortTestBodyCap, answer, error)) {
    case platform::GetFailure::Request: step = "Error creating request: "; break;
    case platform::GetFailure::Send: step = "Error making request: "; break;
    case platform::GetFailure::ReadBody: step = "Error reading response body: "; break;
    case platform::GetFailure::None: break;
  }
  if (step) {
    console::Line(step + error);
    return JsonReturn(-1, "The test of " + portName + " (" + (url.empty() ? "no address" : url) + ") failed: " + error);
  }
  console::Line(answer.status);
  console::Line(std::to_string(answer.statusCode));

  monitor::HeadMap head;
  head["Status"] = answer.status;
  head["Status Code"] = std::to_string(answer.statusCode);
  head["Host"] = host;
  head["Request Method"] = "GET";
  head["Remote Address"] = "";
  if (answer.statusCode == 200) {
    head["Body"] = answer.body;
  } else {
    boost::json::object wrapped;
    wrapped["error"] = answer.body;
    head["Body"] = json::Encode(wrapped);
  }
  return JsonReturn(0, "success", monitor::DetailMap(head, answer.headMs));
}

}  // namespace vostek::api
