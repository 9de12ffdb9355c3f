#include "inspect/http_proxy.hpp"

#include <openssl/ssl.h>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <atomic>
#include <memory>
#include <mutex>

#include "app/run_blocking.hpp"
#include "app/runtime.hpp"
#include "app/settings.hpp"
#include "config/stores.hpp"
#include "engine/access.hpp"
#include "engine/listener.hpp"
#include "inspect/capture.hpp"
#include "inspect/forward_messages.hpp"
#include "inspect/host_certs.hpp"
#include "inspect/signing_ca.hpp"
#include "inspect/targets.hpp"
#include "inspect/upstream.hpp"
#include "util/console.hpp"

namespace vostek::inspect {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

namespace {

constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);
constexpr auto kClientIdle = 120s;
constexpr auto kHandshakeTimeout = 30s;
constexpr std::uint32_t kMaxRequestHead = 64 * 1024;

// What all inspection ports of the process share: the certificates, the client-side TLS
// settings, the outgoing connections and the environment's proxy settings.
struct Shared {
  std::mutex mutex;
  std::shared_ptr<HostCertificates> certs;  // null while the signing CA is unusable
  std::unique_ptr<ssl::context> serverTls;
  std::unique_ptr<Upstream> upstream;
  ProxyEnvironment env;
  std::int64_t maxBody = 0;
  std::atomic<int> caPending{0};  // CA loads under way

  std::shared_ptr<HostCertificates> Certs() {
    std::lock_guard lock(mutex);
    return certs;
  }
};

Shared& State() {
  static Shared shared;
  return shared;
}

void PrepareShared(const std::shared_ptr<const SigningCa>& ca) {
  Shared& s = State();
  std::lock_guard lock(s.mutex);
  if (!s.upstream) {
    const auto& settings = app::GetSettings();
    s.maxBody = settings.inspectMaxBodyBytes > 0 ? settings.inspectMaxBodyBytes : 64 * 1024 * 1024;
    Upstream::Options options;
    options.maxBodyBytes = s.maxBody;
    options.extraCaFile = settings.inspectExtraCaFile;
    s.upstream = std::make_unique<Upstream>(app::Io().get_executor(), options);
    s.env = ProxyEnvironment::FromProcess();
    s.serverTls = std::make_unique<ssl::context>(ssl::context::tls_server);
    s.serverTls->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                             ssl::context::no_sslv3 | ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
    static const unsigned char sessionContext[] = "vostek-inspect";
    SSL_CTX_set_session_id_context(s.serverTls->native_handle(), sessionContext, sizeof sessionContext - 1);
  }
  if (!s.certs && ca) {
    auto certs = std::make_shared<HostCertificates>(ca);
    if (certs->Ready()) s.certs = std::move(certs);
    else console::Line("Failed to load certificate: cannot make the key of the host certificates");
  }
}

template <class Stream>
beast::tcp_stream& Lowest(Stream& s) {
  return beast::get_lowest_layer(s);
}

template <class Stream>
asio::awaitable<bool> WritePlain(Stream& s, unsigned version, http::status status, const std::string& message,
                                 bool keepAlive) {
  http::response<http::string_body> res{status, version};
  res.set(http::field::content_type, "text/plain; charset=utf-8");
  res.body() = message + "\n";
  res.keep_alive(keepAlive);
  res.prepare_payload();
  Lowest(s).expires_after(kClientIdle);
  auto [ec, n] = co_await http::async_write(s, res, kTuple);
  co_return !ec;
}

// Reads one whole request from the client. On a malformed or oversized request answers with the
// matching error status; returns false when the connection should end.
template <class Stream>
asio::awaitable<bool> ReadRequest(Stream& s, beast::flat_buffer& buf, http::request_parser<http::string_body>& p,
                                  std::int64_t maxBody) {
  p.header_limit(kMaxRequestHead);
  p.body_limit(static_cast<std::uint64_t>(maxBody));
  Lowest(s).expires_after(kClientIdle);
  auto [ec, n] = co_await http::async_read_header(s, buf, p, kTuple);
  if (!ec && p.get()[http::field::expect].size() && beast::iequals(p.get()[http::field::expect], "100-continue")) {
    static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
    auto [wec, wn] = co_await asio::async_write(s, asio::buffer(kContinue), kTuple);
    if (wec) co_return false;
  }
  if (!ec && !p.is_done()) {
    Lowest(s).expires_after(kClientIdle);
    std::tie(ec, n) = co_await http::async_read(s, buf, p, kTuple);
  }
  if (!ec) co_return true;
  if (ec == http::error::body_limit)
    co_await WritePlain(s, 11, http::status::payload_too_large,
                        "The request body is larger than " + std::to_string(maxBody) + " bytes.", false);
  else if (ec == http::error::header_limit)
    co_await WritePlain(s, 11, http::status::request_header_fields_too_large, "The request head is too large.", false);
  else if (ec.category() == http::make_error_code(http::error::bad_method).category() && ec != http::error::end_of_stream &&
           ec != http::error::partial_message)
    co_await WritePlain(s, 11, http::status::bad_request, "Bad proxy request: " + ec.message(), false);
  co_return false;
}

// One exchange: the request hook, the route, the forward, the response hook and the answer.
// Returns whether the client connection stays open for the next request.
template <class Stream>
asio::awaitable<bool> HandleExchange(Stream& client, http::request<http::string_body>& req, const Origin& site,
                                     const std::string& path, std::int64_t proxyPort) {
  Shared& shared = State();
  const auto start = std::chrono::steady_clock::now();
  const auto startWall = std::chrono::system_clock::now();
  const bool keepAlive = req.keep_alive();
  const unsigned version = req.version();
  const bool headRequest = req.method() == http::verb::head;

  RequestResponsePair pair;
  pair.Method = std::string(req.method_string());
  pair.URL = site.Url(path);
  for (const auto& field : req) AddHeader(pair.RequestHeader, field.name_string(), field.value());
  pair.StartTime = CaptureTime(startWall);
  pair.Port = proxyPort;

  std::optional<config::ProxyLists> record = config::RecordOf(proxyPort);
  engine::Verdict verdict = engine::HandleRules(pair.URL, record ? *record : config::ProxyLists{});
  Route route;
  if (verdict.allowed) {
    route = Route::ThroughProxyPort(proxyPort);
    console::Line("Using upstream proxy for: " + pair.URL);
  } else {
    route = shared.env.RouteFor(site);
  }

  http::request<http::string_body> out = OutgoingRequest(req, site, path);
  UpstreamResponse up = co_await shared.upstream->RoundTrip(route, site, out);
  pair.RequestBody = std::move(out.body());

  if (!up.error.empty()) {
    // No response at all: nothing is captured, the client hears why.
    co_return co_await WritePlain(client, version, http::status::bad_gateway, up.error, keepAlive) && keepAlive;
  }
  if (up.bodyError.empty()) {
    for (const auto& field : up.head) AddHeader(pair.ResponseHeader, field.name_string(), field.value());
    pair.ResponseBody = std::move(up.body);
    pair.StatusCode = up.head.result_int();
    pair.ContentLength = up.contentLength;
    pair.ResponseTime = std::chrono::duration_cast<std::chrono::milliseconds>(up.headAt - start).count();
    pair.EndTime = CaptureTime(up.headAtWall);
  }
  // File appends and the use log: off the worker threads.
  co_await app::RunBlocking([&pair] {
    printRequestResponse(pair);
    return true;
  });

  if (!up.bodyError.empty())
    co_return co_await WritePlain(client, version, http::status::bad_gateway, up.bodyError, keepAlive) && keepAlive;
  auto res = ClientResponse(up, version, headRequest, keepAlive, std::move(pair.ResponseBody));
  Lowest(client).expires_after(kClientIdle);
  auto [ec, n] = co_await http::async_write(client, res, kTuple);
  co_return !ec && keepAlive;
}

// The requests inside an opened CONNECT tunnel, under the certificate for the requested host.
asio::awaitable<void> ServeTunnel(beast::tcp_stream client, beast::flat_buffer buf, const Origin& site,
                                  std::int64_t proxyPort) {
  Shared& shared = State();
  static const std::string kEstablished = "HTTP/1.1 200 Connection established\r\n\r\n";
  client.expires_after(kClientIdle);
  auto [wec, wn] = co_await asio::async_write(client, asio::buffer(kEstablished), kTuple);
  if (wec) co_return;
  auto certs = shared.Certs();
  // Right after the first start the CA may still be in the making.
  for (asio::steady_timer wait(client.get_executor()); !certs && shared.caPending > 0;) {
    wait.expires_after(20ms);
    co_await wait.async_wait(kTuple);
    certs = shared.Certs();
  }
  if (!certs) co_return;  // no signing CA: the client's handshake fails
  std::string error;
  std::shared_ptr<X509> cert = certs->For(site.host, error);
  if (!cert) {
    console::Line("cannot make a certificate for " + site.host + ": " + error);
    co_return;
  }
  beast::ssl_stream<beast::tcp_stream> tls(std::move(client), *shared.serverTls);
  SSL_use_certificate(tls.native_handle(), cert.get());
  SSL_use_PrivateKey(tls.native_handle(), certs->LeafKey());
  Lowest(tls).expires_after(kHandshakeTimeout);
  auto [hec, used] = co_await tls.async_handshake(ssl::stream_base::server, buf.data(), kTuple);
  if (hec) co_return;
  buf.consume(used);
  for (;;) {
    http::request_parser<http::string_body> parser;
    if (!co_await ReadRequest(tls, buf, parser, shared.maxBody)) break;
    auto& req = parser.get();
    std::string path(req.target());
    if (path.empty() || path[0] != '/') {
      // An absolute target inside the tunnel still goes to the tunnel's host.
      std::string absolutePath;
      if (ParseAbsoluteTarget(req.target(), absolutePath)) path = absolutePath;
      else if (req.method() == http::verb::options && path == "*") path = "*";
      else {
        co_await WritePlain(tls, req.version(), http::status::bad_request, "Bad request target.", false);
        break;
      }
    }
    if (!co_await HandleExchange(tls, req, site, path, proxyPort)) break;
  }
  boost::system::error_code ignored;
  Lowest(tls).socket().shutdown(tcp::socket::shutdown_both, ignored);
  Lowest(tls).close();
}

asio::awaitable<void> ServeClient(tcp::socket socket, std::int64_t proxyPort) {
  Shared& shared = State();
  boost::system::error_code ignored;
  socket.set_option(tcp::no_delay(true), ignored);
  beast::tcp_stream client(std::move(socket));
  beast::flat_buffer buf;
  try {
    for (;;) {
      http::request_parser<http::string_body> parser;
      if (!co_await ReadRequest(client, buf, parser, shared.maxBody)) break;
      auto& req = parser.get();
      if (req.method() == http::verb::connect) {
        auto site = ParseConnectTarget(req.target());
        if (!site) {
          co_await WritePlain(client, req.version(), http::status::bad_request,
                              "Bad CONNECT target: " + std::string(req.target()), false);
          break;
        }
        co_await ServeTunnel(std::move(client), std::move(buf), *site, proxyPort);
        co_return;
      }
      std::string path;
      auto site = ParseAbsoluteTarget(req.target(), path);
      if (!site) {
        co_await WritePlain(client, req.version(), http::status::bad_request,
                            "This is a proxy: it answers proxy requests (an absolute http URL or CONNECT) only.", false);
        break;
      }
      if (!co_await HandleExchange(client, req, *site, path, proxyPort)) break;
    }
  } catch (const std::exception& e) {
    console::Line(std::string("inspection proxy: ") + e.what());
  }
  client.socket().shutdown(tcp::socket::shutdown_both, ignored);
  client.close();
}

bool OpenAcceptor(tcp::acceptor& acceptor, std::uint16_t port, boost::system::error_code& ec) {
  for (auto protocol : {tcp::v6(), tcp::v4()}) {
    boost::system::error_code ignored;
    acceptor.close(ignored);
    acceptor.open(protocol, ec);
    if (ec) continue;
    if (protocol == tcp::v6()) acceptor.set_option(asio::ip::v6_only(false), ignored);
    acceptor.set_option(tcp::acceptor::reuse_address(true), ignored);
    auto any = protocol == tcp::v6() ? asio::ip::address(asio::ip::address_v6::any())
                                     : asio::ip::address(asio::ip::address_v4::any());
    acceptor.bind({any, port}, ec);
    if (ec == asio::error::address_in_use || ec == asio::error::access_denied) return false;
    if (ec) continue;
    acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (!ec) return true;
  }
  return false;
}

asio::awaitable<void> AcceptLoop(std::shared_ptr<tcp::acceptor> acceptor, std::int64_t proxyPort) {
  for (;;) {
    auto [ec, socket] = co_await acceptor->async_accept(kTuple);
    if (ec) {
      if (ec == asio::error::operation_aborted) co_return;
      // Out of descriptors: give the open exchanges a moment to end instead of spinning.
      asio::steady_timer pause(acceptor->get_executor(), 50ms);
      co_await pause.async_wait(kTuple);
      continue;
    }
    asio::co_spawn(acceptor->get_executor(), ServeClient(std::move(socket), proxyPort), asio::detached);
  }
}


}  // namespace

void HttpProxy(std::int64_t inspectionPort, std::int64_t proxyPort) {
  PrepareShared(nullptr);
  // From the first inspection port on, the console log stays quiet.
  console::DisableLog();
  // The port opens at once; the CA loads beside it, since making it on first start takes a key
  // generation that must not hold up the start-up. The loads take turns on one strand, so they
  // occupy one blocking thread at most and leave the others to the save pass.
  static auto loads = asio::make_strand(app::BlockingPool().get_executor());
  State().caPending++;
  asio::post(loads, [] {
    std::string error;
    std::shared_ptr<const SigningCa> ca = LoadSigningCa(error);
    if (!ca) console::Line("Failed to load certificate: " + error);
    PrepareShared(ca);
    State().caPending--;
  });
  auto acceptor = std::make_shared<tcp::acceptor>(app::Io());
  boost::system::error_code ec;
  if (inspectionPort <= 0 || inspectionPort > 65535) ec = asio::error::invalid_argument;
  else if (!OpenAcceptor(*acceptor, static_cast<std::uint16_t>(inspectionPort), ec) && !ec)
    ec = asio::error::address_in_use;
  if (ec) {
    console::Line("Failed to start proxy: listen tcp :" + std::to_string(inspectionPort) + ": bind: " + ec.message());
    return;
  }
  asio::co_spawn(app::Io(), AcceptLoop(acceptor, proxyPort), asio::detached);
}

void InstallInspection() { engine::SetInspectionStarter(HttpProxy); }

}  // namespace vostek::inspect
