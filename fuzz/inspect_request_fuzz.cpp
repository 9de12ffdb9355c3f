// An inspection port's reading of a client's request on arbitrary bytes: the request parser with
// the port's limits, the CONNECT and absolute-form target readers, the route through the
// environment's proxy settings and the request that goes on to the site.
// A target that is read names the same site when written and read again, and the request sent on
// parses back with the site's Host, the origin-form path (or the absolute URL and the proxy's pass
// as its first field, for a route through a proxy), the client's body and no field of the client's
// hop. A field "X-No-Proxy" of the request stands in for the NO_PROXY list.
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

#include "inspect/forward_messages.hpp"
#include "inspect/targets.hpp"

namespace beast = boost::beast;
namespace http = beast::http;
using namespace vostek::inspect;

namespace {

bool SameSite(const Origin& a, const Origin& b) { return a.scheme == b.scheme && a.host == b.host && a.port == b.port; }

// Feeds the whole input to a parser the way the port reads a connection; false when the bytes do
// not make one whole message.
template <class Parser>
bool ParseWhole(std::string_view bytes, Parser& p) {
  beast::error_code ec;
  std::size_t used = 0;
  while (!p.is_done()) {
    std::size_t n = p.put(boost::asio::buffer(bytes.data() + used, bytes.size() - used), ec);
    if (ec == http::error::need_more) return false;
    if (ec) return false;
    if (n == 0) break;
    used += n;
  }
  return p.is_done();
}

void CheckForwarded(http::request<http::string_body>& req, const Origin& site, const std::string& path, bool absolute) {
  const std::string body = req.body();
  const std::string pass = "Basic cGFzcw==";
  ToSiteHead(req.base(), site, path, absolute, absolute ? pass : "");
  // The head goes on as it is, with the body behind it in the framing the client chose.
  req.body() = body;
  std::ostringstream wire;
  wire << req;
  http::request_parser<http::string_body> back;
  back.eager(true);
  back.body_limit(1024 * 1024 + 1024);
  if (!ParseWhole(wire.str(), back)) std::abort();
  const auto& got = back.get();
  if (got.target() != (absolute ? site.Url(path) : path) || got[http::field::host] != site.Authority() ||
      got.body() != body)
    std::abort();
  for (auto f : {http::field::connection, http::field::proxy_connection, http::field::te, http::field::upgrade,
                 http::field::keep_alive, http::field::expect})
    if (got.count(f)) std::abort();
  // The proxy's pass, and only it, is the first field when the route is a proxy.
  if (absolute != (got.count(http::field::proxy_authorization) == 1)) std::abort();
  if (absolute && (got.begin()->name() != http::field::proxy_authorization || got.begin()->value() != pass))
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  http::request_parser<http::string_body> p;
  p.header_limit(64 * 1024);
  p.body_limit(1024 * 1024);
  p.eager(true);
  if (!ParseWhole(bytes, p)) return 0;
  auto& req = p.get();

  ProxyEnvironment env;
  env.httpProxy = "http://user:pw@proxy.test:3128";
  env.httpsProxy = "proxy.test:8080";
  env.noProxy = std::string(req["X-No-Proxy"]);

  if (req.method() == http::verb::connect) {
    auto site = ParseConnectTarget(req.target());
    if (!site) return 0;
    auto again = ParseConnectTarget(site->Authority(true));
    if (!again || !SameSite(*site, *again)) std::abort();
    (void)env.RouteFor(*site);
    return 0;
  }
  std::string path;
  auto site = ParseAbsoluteTarget(req.target(), path);
  if (!site) return 0;
  if (path.empty() || path[0] != '/') std::abort();
  std::string path2;
  auto again = ParseAbsoluteTarget(site->Url(path), path2);
  if (!again || !SameSite(*site, *again) || path2 != path) std::abort();
  Route route = env.RouteFor(*site);
  if (route.kind == Route::Kind::EnvProxy && route.error.empty() && route.proxyHost.empty()) std::abort();
  http::request<http::string_body> copy = req;
  CheckForwarded(req, *site, path, false);
  CheckForwarded(copy, *site, path, true);
  return 0;
}
