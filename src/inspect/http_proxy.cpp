#include "inspect/http_proxy.hpp"

#include <openssl/ssl.h>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "core/acceptor.hpp"
#include "core/run_blocking.hpp"
#include "core/runtime.hpp"
#include "core/settings.hpp"
#include "engine/access.hpp"
#include "engine/buffered_conn.hpp"
#include "engine/listener.hpp"
#include "inspect/capture.hpp"
#include "inspect/forward_messages.hpp"
#include "inspect/host_certs.hpp"
#include "inspect/port_gate.hpp"
#include "inspect/relay_exchange.hpp"
#include "inspect/signing_ca.hpp"
#include "inspect/targets.hpp"
#include "inspect/upstream.hpp"
#include "monitor/uselog.hpp"
#include "util/await_error_as_value.hpp"
#include "platform/console.hpp"

namespace vostek::inspect {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

namespace {

constexpr auto kClientIdle = 120s;
constexpr auto kHandshakeTimeout = 30s;
// Sites may think long before they answer; a step of an exchange that hears nothing for this long ends.
constexpr auto kExchangeTimeout = 300s;
constexpr std::uint32_t kMaxRequestHead = 64 * 1024;
constexpr std::int64_t kDefaultCaptureLimit = 1024 * 1024;

// The inspection port's client: its address and the local address it reached, as the proxy
// port's checks read them.
struct ClientAddresses {
  std::string remote;
  std::string local;
};

using RequestParser = http::request_parser<http::buffer_body>;

// What all inspection ports of the process share: the certificates, the client-side TLS
// settings, the outgoing connections and the environment's proxy settings.
struct Shared {
  std::mutex mutex;
  std::shared_ptr<HostCertificates> certs;  // null while the signing CA is unusable
  std::unique_ptr<ssl::context> serverTls;
  std::unique_ptr<Upstream> upstream;
  ProxyEnvironment env;
  std::int64_t captureLimit = 0;  // how much of each body the capture keeps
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
    const auto& settings = core::GetSettings();
    s.captureLimit = settings.inspectMaxBodyBytes > 0 ? settings.inspectMaxBodyBytes : kDefaultCaptureLimit;
    Upstream::Options options;
    options.extraCaFile = settings.inspectExtraCaFile;
    s.upstream = std::make_unique<Upstream>(core::Io().get_executor(), options);
    s.env = ProxyEnvironment::FromProcess();
    s.serverTls = std::make_unique<ssl::context>(ssl::context::tls_server);
    s.serverTls->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                             ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
    static const unsigned char sessionContext[] = "vostek-inspect";
    SSL_CTX_set_session_id_context(s.serverTls->native_handle(), sessionContext, sizeof sessionContext - 1);
    // One session ticket per handshake instead of two: a browser resumes with one, and each costs
    // an encoding, an encryption and a write.
    SSL_CTX_set_num_tickets(s.serverTls->native_handle(), 1);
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
  auto [ec, n] = co_await http::async_write(s, res, kAwaitErrorAsValue);
  co_return !ec;
}

// Reads a request's head from the client; the body follows as the exchange streams it. On a
// malformed or oversized head answers with the matching error status; returns false when the
// connection should end.
template <class Stream>
asio::awaitable<bool> ReadRequest(Stream& s, beast::flat_buffer& buf, RequestParser& p) {
  p.header_limit(kMaxRequestHead);
  p.body_limit(boost::none);
  Lowest(s).expires_after(kClientIdle);
  auto [ec, n] = co_await http::async_read_header(s, buf, p, kAwaitErrorAsValue);
  if (!ec) co_return true;
  if (ec == http::error::header_limit)
    co_await WritePlain(s, 11, http::status::request_header_fields_too_large, "The request head is too large.", false);
  else if (ec.category() == http::make_error_code(http::error::bad_method).category() &&
           ec != http::error::end_of_stream && ec != http::error::partial_message)
    co_await WritePlain(s, 11, http::status::bad_request, "Bad proxy request: " + ec.message(), false);
  co_return false;
}

// Before a connection ends whose client is still sending a request the site answered early: the
// answer is sent, no more is written, and what the client sends meanwhile is read and dropped for
// a moment, so that the close does not reset the connection under an answer the client has not
// read yet.
template <class Stream>
asio::awaitable<void> LetClientReadTheAnswer(Stream& client) {
  constexpr auto kLinger = 2s;
  constexpr std::size_t kLingerBytes = 64 * 1024 * 1024;
  beast::tcp_stream& lowest = Lowest(client);
  boost::system::error_code ignored;
  lowest.socket().shutdown(tcp::socket::shutdown_send, ignored);
  const auto until = std::chrono::steady_clock::now() + kLinger;
  std::vector<char> dropped(64 * 1024);
  for (std::size_t total = 0; total < kLingerBytes;) {
    const auto left = until - std::chrono::steady_clock::now();
    if (left <= 0s) break;
    lowest.expires_after(left);
    auto [ec, n] = co_await lowest.async_read_some(asio::buffer(dropped), kAwaitErrorAsValue);
    if (ec) break;
    total += n;
  }
}

// Asks the proxy port whether it is open and takes this client; a refusal is recorded, answered
// (403 for the port's lists, 502 for a closed or deleted port) and ends the client's connection.
template <class Stream>
asio::awaitable<std::optional<PortGate>> PassGate(Stream& client, unsigned version, std::int64_t proxyPort,
                                                  const ClientAddresses& addresses, const Origin& site,
                                                  const std::string& url) {
  PortGate gate = CheckPortGate(proxyPort, addresses.remote, addresses.local, site.Authority(true));
  if (gate.verdict == PortGate::Verdict::Pass) {
    // Connections kept for an earlier state of the port (other lists, rules or login) end here.
    State().upstream->DropStale(proxyPort, Route::ThroughProxyPort(proxyPort, gate.state).Key());
    co_return gate;
  }
  const bool closed = gate.verdict == PortGate::Verdict::PortClosed;
  if (closed) State().upstream->DropPort(proxyPort);
  const auto status = closed ? http::status::bad_gateway : http::status::forbidden;
  co_await core::RunBlocking([&] {
    monitor::WriteUsageRecord({.code = monitor::kFailedCode,
                               .port = proxyPort,
                               .status = std::to_string(static_cast<unsigned>(status)),
                               .host = site.Authority(true),
                               .url = url,
                               .protocol = site.scheme == "https" ? monitor::Protocol::Https : monitor::Protocol::Http,
                               .troubleshooting = closed ? "" : gate.message,
                               .result = gate.message});
    return true;
  });
  co_await WritePlain(client, version, status, gate.message, false);
  co_return std::nullopt;
}

// One exchange: the port's gate, the route, the request streamed to the site, the answer streamed
// back, and the capture. Returns whether the client connection stays open for the next request.
template <class Stream>
asio::awaitable<bool> HandleExchange(Stream& client, beast::flat_buffer& clientBuf, RequestParser& parser,
                                     const Origin& site, const std::string& path, std::int64_t proxyPort,
                                     const ClientAddresses& addresses) {
  Shared& shared = State();
  auto& req = parser.get();
  const auto start = std::chrono::steady_clock::now();
  const auto startWall = std::chrono::system_clock::now();
  bool keepAlive = req.keep_alive();
  const unsigned version = req.version();
  const bool headRequest = req.method() == http::verb::head;
  const auto verb = req.method();
  const bool idempotent = verb == http::verb::get || verb == http::verb::head || verb == http::verb::options ||
                          verb == http::verb::trace || verb == http::verb::put || verb == http::verb::delete_;
  const bool requestHasBody = !parser.is_done();

  RequestResponsePair pair;
  pair.Method = std::string(req.method_string());
  pair.URL = site.Url(path);
  for (const auto& field : req) AddHeader(pair.RequestHeader, field.name_string(), field.value());
  pair.StartTime = CaptureTime(startWall);
  pair.Port = proxyPort;

  auto gate = co_await PassGate(client, version, proxyPort, addresses, site, pair.URL);
  if (!gate) co_return false;
  engine::Verdict verdict = engine::CheckUrlRules(pair.URL, gate->record);
  Route route;
  if (verdict.allowed) {
    route = Route::ThroughProxyPort(proxyPort, gate->state);
    console::Line("Using upstream proxy for: " + pair.URL);
  } else {
    route = shared.env.RouteFor(site);
  }

  // An error answer before the whole request was read ends the connection: what is left of the
  // request cannot be told from the next one.
  auto fail = [&](const Error& error) -> asio::awaitable<bool> {
    const bool keep = keepAlive && parser.is_done();
    co_return co_await WritePlain(client, version, http::status::bad_gateway, error.Message(), keep) && keep;
  };

  relay::BodyCapture requestBody{.limit = static_cast<std::size_t>(shared.captureLimit)};
  relay::BodyCapture responseBody{.limit = static_cast<std::size_t>(shared.captureLimit)};
  const relay::AnswerWanted wanted{
      .headRequest = headRequest, .upgrade = AsksToUpgrade(req), .toContinue = AsksToContinue(req) && requestHasBody};
  Upstream::ConnPtr conn;
  std::optional<http::response_parser<http::buffer_body>> answer;
  auto openAt = std::chrono::steady_clock::now();
  auto connectedAt = openAt;
  auto sentAt = openAt;
  auto headAt = openAt;
  bool reused = false;
  bool requestWhole = true;
  for (int attempt = 0;; ++attempt) {
    openAt = std::chrono::steady_clock::now();
    Upstream::Opened opened = co_await shared.upstream->Open(route, site);
    connectedAt = std::chrono::steady_clock::now();
    reused = opened.reused;
    conn = std::move(opened.conn);
    // No response at all: nothing is captured, the client hears why.
    if (!conn) co_return co_await fail(opened.error);
    ToSiteHead(req.base(), site, path, conn->absoluteTarget, conn->absoluteTarget ? route.proxyAuthorization : "");
    // (No conditional co_await of a result that holds a text: GCC 12 mishandles its temporaries.)
    relay::SentAndAnswered flow;
    if (conn->tls)
      flow = co_await relay::SendAndReadAnswer(client, clientBuf, parser, *conn->tls, *conn, answer, wanted,
                                               requestBody, kExchangeTimeout);
    else
      flow = co_await relay::SendAndReadAnswer(client, clientBuf, parser, *conn->tcp, *conn, answer, wanted,
                                               requestBody, kExchangeTimeout);
    // A site may answer while it still reads: the sending then counts as ended at its answer.
    sentAt = flow.requestWhole ? std::min(flow.sentAt, flow.answeredAt) : flow.answeredAt;
    headAt = flow.answeredAt;
    requestWhole = flow.requestWhole;
    // The site's answer, even one that came before the whole request, is the client's.
    if (flow.head.read == relay::HeadRead::Ok) break;
    // A kept connection the site closed meanwhile: once more on a new one.
    if (flow.sent.sent == relay::Sent::NothingSent && opened.reused && attempt == 0) continue;
    if (flow.sent.sent == relay::Sent::ClientFailed) co_return false;
    if (flow.sent.sent != relay::Sent::Whole) co_return co_await fail(flow.sent.error);
    if (flow.head.read == relay::HeadRead::NothingYet && opened.reused && attempt == 0 && idempotent && !requestHasBody)
      continue;
    co_return co_await fail(flow.head.error);
  }
  // What is left of a request the site answered early is not read: the connection ends after the
  // answer, on both sides.
  if (!requestWhole) keepAlive = false;
  pair.RequestBody = std::move(requestBody.kept);
  pair.RequestBodyLength = requestBody.length;

  const auto headAtWall = std::chrono::system_clock::now();
  const auto& siteHead = answer->get().base();
  std::optional<std::uint64_t> length;
  if (auto announced = answer->content_length()) length = *announced;
  const auto ms = [](auto d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); };
  // The exchange's times and the answer's head, once its end (doneAt) is known.
  auto noteAnswer = [&](std::chrono::steady_clock::time_point doneAt, bool headPassed) {
    pair.StartedUnixMs = ms(startWall.time_since_epoch());
    pair.RequestVersion = version;
    pair.BlockedMs = ms(openAt - start);
    pair.ConnectMs = reused ? -1 : ms(connectedAt - openAt);
    pair.SendMs = ms(sentAt - connectedAt);
    pair.WaitMs = ms(headAt - sentAt);
    pair.ReceiveMs = ms(doneAt - headAt);
    if (!headPassed) return;
    pair.ResponseVersion = siteHead.version();
    pair.StatusText = std::string(siteHead.reason());
    for (const auto& field : siteHead) AddHeader(pair.ResponseHeader, field.name_string(), field.value());
    pair.StatusCode = siteHead.result_int();
    pair.ContentLength = length ? static_cast<std::int64_t>(*length) : -1;
    pair.ResponseTime = ms(headAt - start);
    pair.EndTime = CaptureTime(headAtWall);
  };
  auto report = [&pair]() -> asio::awaitable<void> {
    // File appends and the use log: off the worker threads.
    co_await core::RunBlocking([&pair] {
      ReportExchange(pair);
      return true;
    });
  };

  if (siteHead.result_int() == 101) {
    // The site switched protocols as asked (a WebSocket): the client gets the switch, and from
    // then on both sides speak through as they like. The exchange is its handshake and the bytes
    // that passed, captured once the connection ends.
    http::response<http::empty_body> switched{ToClientSwitchHead(siteHead)};
    Lowest(client).expires_after(kClientIdle);
    auto [wec, wn] = co_await http::async_write(client, switched, kAwaitErrorAsValue);
    if (!wec) {
      if (conn->tls)
        pair.UpgradedBytes =
            co_await relay::RelaySwitched(client, clientBuf, *conn->tls, conn->buffer, kExchangeTimeout);
      else
        pair.UpgradedBytes =
            co_await relay::RelaySwitched(client, clientBuf, *conn->tcp, conn->buffer, kExchangeTimeout);
    }
    conn.reset();
    noteAnswer(std::chrono::steady_clock::now(), !wec);
    co_await report();
    co_return false;
  }

  auto clientHead = ToClientHead(siteHead, headRequest ? std::nullopt : length, version, headRequest, keepAlive);
  // Two awaits in one conditional expression are not safe with GCC 12 (it has been seen to run
  // both): one statement each.
  relay::Relayed relayed;
  if (conn->tls)
    relayed = co_await relay::RelayAnswer(*conn->tls, conn->buffer, *answer, client, std::move(clientHead),
                                          responseBody, kExchangeTimeout);
  else
    relayed = co_await relay::RelayAnswer(*conn->tcp, conn->buffer, *answer, client, std::move(clientHead),
                                          responseBody, kExchangeTimeout);
  noteAnswer(std::chrono::steady_clock::now(), relayed != relay::Relayed::SiteFailed);
  if (relayed != relay::Relayed::SiteFailed) {
    pair.ResponseBody = std::move(responseBody.kept);
    pair.ResponseBodyLength = responseBody.length;
  }
  // A body that broke off leaves the site's connection unusable; a whole one may serve again.
  if (relayed == relay::Relayed::Whole && requestWhole && answer->keep_alive() && conn->buffer.size() == 0)
    shared.upstream->Keep(std::move(conn));
  conn.reset();
  co_await report();
  if (relayed == relay::Relayed::Whole && !requestWhole) co_await LetClientReadTheAnswer(client);
  // The client's answer has begun: when its body broke off, only closing the connection says so.
  co_return relayed == relay::Relayed::Whole&& keepAlive;
}

// The requests that come through an opened tunnel to the site, one after the other.
template <class Stream>
asio::awaitable<void> ServeTunnelRequests(Stream& client, beast::flat_buffer& buf, const Origin& site,
                                          std::int64_t proxyPort, const ClientAddresses& addresses) {
  for (;;) {
    RequestParser parser;
    if (!co_await ReadRequest(client, buf, parser)) break;
    auto& req = parser.get();
    std::string path(req.target());
    if (path.empty() || path[0] != '/') {
      // An absolute target inside the tunnel still goes to the tunnel's host.
      std::string absolutePath;
      if (ParseAbsoluteTarget(req.target(), absolutePath)) path = absolutePath;
      else if (req.method() == http::verb::options && path == "*") path = "*";
      else {
        co_await WritePlain(client, req.version(), http::status::bad_request, "Bad request target.", false);
        break;
      }
    }
    if (!co_await HandleExchange(client, buf, parser, site, path, proxyPort, addresses)) break;
  }
}

// An opened CONNECT tunnel. Its client speaks first: TLS, opened under the certificate for the
// requested host, or plain HTTP, as browsers send a ws:// WebSocket through a proxy.
asio::awaitable<void> ServeTunnel(beast::tcp_stream client, beast::flat_buffer buf, const Origin& site,
                                  std::int64_t proxyPort, ClientAddresses addresses) {
  Shared& shared = State();
  static const std::string kEstablished = "HTTP/1.1 200 Connection established\r\n\r\n";
  client.expires_after(kClientIdle);
  auto [wec, wn] = co_await asio::async_write(client, asio::buffer(kEstablished), kAwaitErrorAsValue);
  if (wec) co_return;
  if (buf.size() == 0) {
    client.expires_after(kHandshakeTimeout);
    auto [rec, rn] = co_await client.async_read_some(buf.prepare(16 * 1024), kAwaitErrorAsValue);
    if (rec) co_return;
    buf.commit(rn);
  }
  boost::system::error_code ignored;
  constexpr unsigned char kTlsHandshakeRecord = 0x16;
  if (static_cast<const unsigned char*>(buf.data().data())[0] != kTlsHandshakeRecord) {
    Origin plain = site;
    plain.scheme = "http";
    co_await ServeTunnelRequests(client, buf, plain, proxyPort, addresses);
    client.socket().shutdown(tcp::socket::shutdown_both, ignored);
    client.close();
    co_return;
  }
  auto certs = shared.Certs();
  // Right after the first start the CA may still be in the making.
  for (asio::steady_timer wait(client.get_executor()); !certs && shared.caPending > 0;) {
    wait.expires_after(20ms);
    co_await wait.async_wait(kAwaitErrorAsValue);
    certs = shared.Certs();
  }
  if (!certs) co_return;  // no signing CA: the client's handshake fails
  HostCertificate made = certs->For(site.host);
  if (!made.cert) {
    console::Line("cannot make a certificate for " + site.host + ": " + made.error.Message());
    co_return;
  }
  std::shared_ptr<X509> cert = std::move(made.cert);
  beast::ssl_stream<beast::tcp_stream> tls(std::move(client), *shared.serverTls);
  SSL_use_certificate(tls.native_handle(), cert.get());
  SSL_use_PrivateKey(tls.native_handle(), certs->LeafKey());
  Lowest(tls).expires_after(kHandshakeTimeout);
  auto [hec, used] = co_await tls.async_handshake(ssl::stream_base::server, buf.data(), kAwaitErrorAsValue);
  if (hec) co_return;
  buf.consume(used);
  co_await ServeTunnelRequests(tls, buf, site, proxyPort, addresses);
  Lowest(tls).socket().shutdown(tcp::socket::shutdown_both, ignored);
  Lowest(tls).close();
}

asio::awaitable<void> ServeClient(tcp::socket socket, std::int64_t proxyPort) {
  boost::system::error_code ignored;
  socket.set_option(tcp::no_delay(true), ignored);
  ClientAddresses addresses;
  boost::system::error_code ec;
  if (auto remote = socket.remote_endpoint(ec); !ec) addresses.remote = engine::AddressText(remote);
  if (auto local = socket.local_endpoint(ec); !ec) addresses.local = engine::AddressText(local);
  beast::tcp_stream client(std::move(socket));
  beast::flat_buffer buf;
  try {
    for (;;) {
      RequestParser parser;
      if (!co_await ReadRequest(client, buf, parser)) break;
      auto& req = parser.get();
      if (req.method() == http::verb::connect) {
        auto site = ParseConnectTarget(req.target());
        if (!site) {
          co_await WritePlain(client, req.version(), http::status::bad_request,
                              "Bad CONNECT target: " + std::string(req.target()), false);
          break;
        }
        // A client the port refuses gets no tunnel at all.
        if (!co_await PassGate(client, req.version(), proxyPort, addresses, *site, site->Url("/"))) break;
        co_await ServeTunnel(std::move(client), std::move(buf), *site, proxyPort, std::move(addresses));
        co_return;
      }
      std::string path;
      auto site = ParseAbsoluteTarget(req.target(), path);
      if (!site) {
        co_await WritePlain(client, req.version(), http::status::bad_request,
                            "This is a proxy: it answers proxy requests (an absolute http URL or CONNECT) only.",
                            false);
        break;
      }
      if (!co_await HandleExchange(client, buf, parser, *site, path, proxyPort, addresses)) break;
    }
  } catch (const std::exception& e) {
    console::Line(std::string("inspection proxy: ") + e.what());
  }
  client.socket().shutdown(tcp::socket::shutdown_both, ignored);
  client.close();
}

// Every few seconds: connections kept through a proxy port that has since been closed, deleted
// or changed end, even when no exchange comes to find out.
constexpr auto kSweepPeriod = 2s;
std::mutex sweptMutex;
std::set<std::int64_t> sweptPorts;

asio::awaitable<void> SweepKeptConnections() {
  asio::steady_timer timer(co_await asio::this_coro::executor);
  for (;;) {
    timer.expires_after(kSweepPeriod);
    co_await timer.async_wait(kAwaitErrorAsValue);
    std::set<std::int64_t> ports;
    {
      std::lock_guard lock(sweptMutex);
      ports = sweptPorts;
    }
    Shared& shared = State();
    for (std::int64_t port : ports) {
      if (auto state = PortStateOf(port)) shared.upstream->DropStale(port, Route::ThroughProxyPort(port, *state).Key());
      else shared.upstream->DropPort(port);
    }
  }
}

void SweepPort(std::int64_t proxyPort) {
  bool first = false;
  {
    std::lock_guard lock(sweptMutex);
    first = sweptPorts.empty();
    sweptPorts.insert(proxyPort);
  }
  if (first) asio::co_spawn(core::Io(), SweepKeptConnections(), asio::detached);
}

}  // namespace

std::function<void()> StartInspectionProxy(std::int64_t inspectionPort, std::int64_t proxyPort) {
  PrepareShared(nullptr);
  // From the first inspection port on, the console log stays quiet.
  console::DisableLog();
  // The port opens at once; the CA loads beside it, since making it on first start takes a key
  // generation that must not hold up the start-up. The loads take turns on one strand, so they
  // occupy one blocking thread at most and leave the others to the save pass.
  static auto loads = asio::make_strand(core::BlockingPool().get_executor());
  State().caPending++;
  asio::post(loads, [] {
    SigningCaLoad load = LoadSigningCa();
    if (!load.ca) console::Line("Failed to load certificate: " + load.error.Message());
    PrepareShared(load.ca);
    State().caPending--;
  });
  auto acceptor = std::make_shared<tcp::acceptor>(core::Io());
  boost::system::error_code ec;
  if (inspectionPort <= 0 || inspectionPort > 65535) ec = asio::error::invalid_argument;
  else ec = core::OpenListening(*acceptor, core::ListenScope::AllAddresses, static_cast<std::uint16_t>(inspectionPort));
  if (ec) {
    console::Line("Failed to start proxy: listen tcp :" + std::to_string(inspectionPort) + ": bind: " + ec.message());
    return {};
  }
  SweepPort(proxyPort);
  // An exchange reads the answer while the request still goes on, and an upgraded connection
  // passes both ways at once: the tasks of a connection take turns on its own strand.
  return core::StartAccepting(std::move(acceptor),
                              core::OnlyClientsInScope([proxyPort](tcp::socket socket, const tcp::endpoint&) {
                                auto executor = socket.get_executor();
                                asio::co_spawn(executor, ServeClient(std::move(socket), proxyPort), asio::detached);
                              }),
                              core::ConnectionExecutor::OwnStrand);
}

void InstallInspection() { engine::SetInspectionStarter(StartInspectionProxy); }

}  // namespace vostek::inspect
