#include "api/port_test.hpp"

#include <boost/json.hpp>
#include <boost/url/parse.hpp>

#include "core/settings.hpp"
#include "config/port_store.hpp"
#include "monitor/detail_maps.hpp"
#include "platform/http_client.hpp"
#include "util/console.hpp"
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

// The port test shows the page it fetched; a body bigger than this fails the test instead of
// being held whole (and sent on to the interface).
constexpr std::size_t kPortTestBodyCap = 1024 * 1024;

Response Empty() {
  Response r;
  r.contentType = "text/plain; charset=utf-8";
  return r;
}

}  // namespace

Response TestUse(const Request& req) {
  std::string url = req.HasForm("url") ? req.Form("url") : core::IpInfoHttpUrl();
  auto headers = ReadHeaders(req.Form("headers"));
  config::ProxyLists record = config::Ports().Find(text::IntOrZero(req.Form("port"))).value_or(config::ProxyLists{});

  std::string proxy = "http://" + record.Server;
  auto parsed = boost::urls::parse_uri(proxy);
  if (!parsed) {
    console::Line("Error parsing proxy URL: parse \"" + proxy + "\": " + parsed.error().message());
    return Empty();
  }
  std::string host;
  if (auto target = boost::urls::parse_uri_reference(url)) {
    host = std::string(target->encoded_host_and_port());
  }

  platform::ProxiedGet get;
  get.url = url;
  get.proxy = proxy;
  get.proxyUser = record.Username;
  get.proxyPassword = record.Password;
  get.headers = std::move(headers);
  get.timeoutSeconds = static_cast<long>(std::max<std::int64_t>(0, core::GetSettings().portTestTimeoutSeconds));
  platform::ProxiedAnswer answer;
  std::string error;
  switch (platform::HttpGetViaProxy(get, kPortTestBodyCap, answer, error)) {
    case platform::GetFailure::Request: console::Line("Error creating request: " + error); return Empty();
    case platform::GetFailure::Send: console::Line("Error making request: " + error); return Empty();
    case platform::GetFailure::ReadBody: console::Line("Error reading response body: " + error); return Empty();
    case platform::GetFailure::None: break;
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
