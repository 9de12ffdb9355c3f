#include "inspect/targets.hpp"

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/network_v4.hpp>
#include <boost/asio/ip/network_v6.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>
#include <cctype>
#include <cstdlib>

#include "engine/inspection_pass.hpp"
#include "util/text.hpp"
#include "platform/environment.hpp"

namespace vostek::inspect {
namespace {

std::uint16_t DefaultPort(std::string_view scheme) { return scheme == "https" ? 443 : 80; }

bool ValidHost(std::string_view host) {
  if (host.empty() || host.size() > 253) return false;
  for (unsigned char c : host)
    if (!std::isalnum(c) && c != '-' && c != '.' && c != '_' && c != ':') return false;
  return true;
}

bool ParsePort(std::string_view text, std::uint16_t& port) {
  std::int64_t n = 0;
  if (text.empty() || !text::ParseInt(text, n) || n < 1 || n > 65535 || text[0] == '+' || text[0] == '-') return false;
  port = static_cast<std::uint16_t>(n);
  return true;
}

// The URL parser of Boost 1.81 reads "http://host:80x/" as port 80 and path "x/": a path after
// an authority must be empty or begin with "/", so anything else is text the port did not end at.
bool PathFollowsAuthority(const boost::urls::url_view& url) {
  auto path = url.encoded_path();
  return path.empty() || path.front() == '/';
}

std::string Getenv(const char* upper, const char* lower) {
  if (auto v = platform::EnvironmentValue(upper); v && !v->empty()) return *v;
  if (auto v = platform::EnvironmentValue(lower); v && !v->empty()) return *v;
  return {};
}

bool IsLoopback(const std::string& host) {
  if (text::ToLower(host) == "localhost") return true;
  boost::system::error_code ec;
  auto addr = boost::asio::ip::make_address(host, ec);
  return !ec && addr.is_loopback();
}

// One NO_PROXY entry: "*", an address, a CIDR range, "name" (the name and its subdomains),
// ".name" or "*.name" (subdomains only), each optionally with ":port".
bool Exempted(const std::string& entryRaw, const Origin& site) {
  std::string entry = text::ToLower(text::Trim(entryRaw));
  if (entry.empty()) return false;
  if (entry == "*") return true;
  std::string host = text::ToLower(site.host);
  boost::system::error_code ec;
  auto siteAddr = boost::asio::ip::make_address(host, ec);
  bool siteIsAddr = !ec;
  if (entry.find('/') != std::string::npos) {
    if (!siteIsAddr) return false;
    if (siteAddr.is_v4()) {
      auto net = boost::asio::ip::make_network_v4(entry, ec);
      return !ec && (siteAddr.to_v4().to_uint() & net.netmask().to_uint()) == net.network().to_uint();
    }
    auto net = boost::asio::ip::make_network_v6(entry, ec);
    if (ec) return false;
    auto range = net.hosts();
    return range.find(siteAddr.to_v6()) != range.end();
  }
  // A port, when given, must match too.
  std::string name = entry;
  if (auto colon = entry.rfind(':');
      colon != std::string::npos && entry.find(']') == std::string::npos && entry.find(':') == colon) {
    std::uint16_t port = 0;
    if (!ParsePort(entry.substr(colon + 1), port) || port != site.port) return false;
    name = entry.substr(0, colon);
  }
  // A port without a name (":443") names no site.
  if (name.empty()) return false;
  if (name.size() > 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
  auto entryAddr = boost::asio::ip::make_address(name, ec);
  if (!ec) return siteIsAddr && entryAddr == siteAddr;
  if (text::StartsWith(name, "*.")) name = name.substr(1);
  if (name.front() == '.') return text::EndsWith(host, name);
  return host == name || text::EndsWith(host, "." + name);
}

Route ParseProxyUrl(const std::string& raw) {
  Route route;
  route.kind = Route::Kind::EnvProxy;
  std::string url = raw.find("://") == std::string::npos ? "http://" + raw : raw;
  auto parsed = boost::urls::parse_absolute_uri(url);
  if (!parsed) {
    route.error = "invalid proxy address in the environment: " + raw;
    return route;
  }
  std::string scheme = text::ToLower(parsed->scheme());
  if (scheme != "http") {
    route.error = "unsupported proxy scheme in the environment: " + scheme;
    return route;
  }
  route.proxyHost = parsed->host_address();
  route.proxyPort = 80;
  if (!PathFollowsAuthority(*parsed) ||
      (parsed->has_port() && !parsed->port().empty() && !ParsePort(parsed->port(), route.proxyPort))) {
    route.error = "invalid proxy port in the environment: " + raw;
    return route;
  }
  if (!ValidHost(route.proxyHost)) route.error = "invalid proxy host in the environment: " + raw;
  if (parsed->has_userinfo())
    route.proxyAuthorization = "Basic " + text::Base64Encode(parsed->user() + ":" + parsed->password());
  return route;
}

}  // namespace

std::string Origin::Authority(bool withDefaultPort) const {
  std::string h = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  if (!withDefaultPort && port == DefaultPort(scheme)) return h;
  return h + ":" + std::to_string(port);
}

std::string Origin::Url(std::string_view path) const { return scheme + "://" + Authority() + std::string(path); }

std::optional<Origin> ParseAbsoluteTarget(std::string_view target, std::string& path) {
  auto parsed = boost::urls::parse_uri(target);
  if (!parsed) return std::nullopt;
  Origin o;
  o.scheme = text::ToLower(parsed->scheme());
  if (o.scheme != "http" && o.scheme != "https") return std::nullopt;
  o.host = parsed->host_address();
  if (!ValidHost(o.host) || !PathFollowsAuthority(*parsed)) return std::nullopt;
  o.port = DefaultPort(o.scheme);
  if (parsed->has_port() && !parsed->port().empty() && !ParsePort(parsed->port(), o.port)) return std::nullopt;
  path = std::string(parsed->encoded_path());
  if (path.empty()) path = "/";
  if (parsed->has_query()) path += "?" + std::string(parsed->encoded_query());
  return o;
}

std::optional<Origin> ParseConnectTarget(std::string_view target) {
  auto colon = target.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  Origin o;
  o.scheme = "https";
  std::string_view host = target.substr(0, colon);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  else if (host.find(':') != std::string_view::npos) return std::nullopt;
  o.host = std::string(host);
  if (!ValidHost(o.host) || !ParsePort(target.substr(colon + 1), o.port)) return std::nullopt;
  return o;
}

Route Route::ThroughProxyPort(std::int64_t port, const std::string& portState) {
  Route r;
  r.kind = Kind::ProxyPort;
  r.proxyHost = "127.0.0.1";
  r.proxyPort = static_cast<std::uint16_t>(port);
  r.proxyAuthorization = engine::InspectionPassAuthorization();
  r.portState = portState;
  return r;
}

std::string Route::Key() const {
  switch (kind) {
    case Kind::Direct: return "direct";
    case Kind::ProxyPort: return "port " + proxyHost + ":" + std::to_string(proxyPort) + " " + portState;
    case Kind::EnvProxy: return "proxy " + proxyHost + ":" + std::to_string(proxyPort) + " " + proxyAuthorization;
  }
  return {};
}

ProxyEnvironment ProxyEnvironment::FromProcess() {
  ProxyEnvironment env;
  env.httpProxy = Getenv("HTTP_PROXY", "http_proxy");
  env.httpsProxy = Getenv("HTTPS_PROXY", "https_proxy");
  env.noProxy = Getenv("NO_PROXY", "no_proxy");
  return env;
}

Route ProxyEnvironment::RouteFor(const Origin& site) const {
  const std::string& proxy = site.scheme == "https" ? httpsProxy : httpProxy;
  if (proxy.empty() || IsLoopback(site.host)) return Route{};
  for (const auto& entry : text::Split(noProxy, ","))
    if (Exempted(entry, site)) return Route{};
  return ParseProxyUrl(proxy);
}

}  // namespace vostek::inspect
