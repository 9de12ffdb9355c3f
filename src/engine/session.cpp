// One client of a proxy port, from the first bytes to the end of the relay: protocol detection,
// access checks, the SOCKS5 handshake (the HTTP-proxy exchanges are in http_proxy_session), the
// dial through the account's upstream SOCKS5 server, the relay, the port's counters and the
// usage records.
#include "engine/session.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>

#include "core/runtime.hpp"
#include "config/port_store.hpp"
#include "engine/access.hpp"
#include "engine/host_form.hpp"
#include "engine/http_head.hpp"
#include "engine/http_proxy_session.hpp"
#include "engine/inspection_pass.hpp"
#include "engine/relay.hpp"
#include "engine/request_rules.hpp"
#include "engine/session_state.hpp"
#include "engine/socks5_messages.hpp"
#include "monitor/detail_maps.hpp"
#include "platform/console.hpp"
#include "core/runlog.hpp"

namespace vostek::engine {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

constexpr std::size_t kFirstChunk = 2048;

// SOCKS5 reply codes (RFC 1928) that our own answers use.
constexpr std::uint8_t kGeneralFailure = 1;
constexpr std::uint8_t kNotAllowed = 2;
constexpr std::uint8_t kCommandNotSupported = 7;
constexpr std::uint8_t kAddressTypeNotSupported = 8;

// The SOCKS5 client: greeting, request, checks, the dial, and the reply that tells how the dial
// went. Returns true when the tunnel is open and the relay may start.
asio::awaitable<bool> Socks5Handshake(Session& s) {
  s.protocol = monitor::Protocol::Socks5;
  // The greeting, whole: version, method count and the methods, however they arrive.
  unsigned char head[2];
  if (auto ec = co_await s.client.ReadExactly(reinterpret_cast<char*>(head), 2)) co_return false;
  if (head[1] == 0 || head[1] == 255) co_return false;
  char methods[255];
  if (auto ec = co_await s.client.ReadExactly(methods, head[1])) co_return false;
  const std::string_view method = Socks5MethodAnswer(std::string_view(methods, head[1]));
  if (method == kSocks5NoAcceptableMethod) {
    s.deadline.Disarm();
    std::string answer(method);
    co_await s.Answer(std::move(answer));
    co_return false;
  }
  co_await s.client.Write(method);

  Request req;
  if (Error err = co_await ReadSocks5Request(s.client, req)) {
    s.deadline.Disarm();
    if (s.deadline.Expired() || !s.client.IsOpen()) co_return false;
    const bool knownType = req.addressType == 1 || req.addressType == 3 || req.addressType == 4;
    std::string reply =
        Socks5Reply(req.ver == 5 && !knownType ? kAddressTypeNotSupported : kGeneralFailure, "0.0.0.0:0");
    co_await s.Answer(std::move(reply));
    co_return false;
  }
  s.deadline.Disarm();
  Trace(SessionStep::Socks5RequestRead);
  // The target in the form the upstream will be asked for; a host it would read as another one
  // (a NUL or another control byte in a domain) is refused.
  std::string host, address;
  Error badHost = UpstreamHost(req.dstHost, host);
  if (!badHost) badHost = UpstreamAddress(req.dstAddr, address);
  if (badHost) {
    console::Line(badHost.Message());
    std::string reply = Socks5Reply(kGeneralFailure, "0.0.0.0:0");
    co_await s.Answer(std::move(reply));
    co_return false;
  }
  req.dstHost = std::move(host);
  req.dstAddr = std::move(address);
  if (!PassesUrlRules(s, req.dstAddr, *s.record)) {
    std::string reply = Socks5Reply(kNotAllowed, "0.0.0.0:0");
    co_await s.Answer(std::move(reply));
    co_return false;
  }
  Verdict v = CheckAddressLists(s.client.RemoteAddr(), req.dstHost, *s.record);
  if (!v.allowed) {
    s.RecordFailure({.status = s.httpStatus,
                     .host = req.dstHost,
                     .protocol = s.protocol,
                     .troubleshooting = v.message,
                     .result = v.message});
    Trace(SessionStep::Socks5TargetRefused);
    ShowTarget("");
    Trace(SessionStep::TargetShown);
    Trace(SessionStep::RefusalShown);
    std::string reply = Socks5Reply(kNotAllowed, "0.0.0.0:0");
    co_await s.Answer(std::move(reply));
    co_return false;
  }
  Trace(SessionStep::Socks5TargetAllowed);
  if (req.cmd != 1) {
    // BIND, UDP ASSOCIATE and unknown commands: this port makes TCP connections only.
    std::string reply = Socks5Reply(kCommandNotSupported, "0.0.0.0:0");
    co_await s.Answer(std::move(reply));
    co_return false;
  }
  Trace(SessionStep::Socks5ConnectAsked);
  s.address = req.dstAddr;
  Trace(SessionStep::TargetShown);
  ShowTarget(s.address);
  DialOutcome dialed = co_await DialTarget(s, s.address);
  if (dialed.error) {
    std::string reply = Socks5Reply(dialed.socksReply, "0.0.0.0:0");
    co_await s.Answer(std::move(reply));
    co_return false;
  }
  const std::string success = Socks5Reply(0, "0.0.0.0:0");
  if (co_await s.client.Write(success)) co_return false;
  co_return true;
}

// The SOCKS5 tunnel from the reply to the end of the relay, with its counters and record.
asio::awaitable<void> Socks5Session(Session& s) {
  if (!co_await Socks5Handshake(s)) co_return;
  s.ForgetHandshake();
  s.client.ReleaseBufferWhenDrained();
  s.upstream.ReleaseBufferWhenDrained();
  Trace(SessionStep::RelayStarted);
  RelayCallback count = [&s](const std::string&, std::int64_t rFlow, std::int64_t wFlow) {
    s.totalFlow = rFlow + wFlow;
  };
  co_await RelayBothWays(s.client, s.upstream, count, true);
  Trace(SessionStep::RelayEnded);
  config::Ports().AddConnection(s.index, s.totalFlow, s.httpStatus);
  Trace(SessionStep::Socks5Recorded);
  s.RecordSuccess(s.totalFlow);
}

// Everything from the first bytes on.
asio::awaitable<void> Serve(Session& s) {
  // The first chunk: what the client's first read brought, at most 2048 bytes, within the
  // handshake limit. (The client's socket options came with it from the listener.)
  s.deadline.Arm(s.client.Socket(), HandshakeLimit());
  co_await s.client.Fill();
  // A first segment that may still become a request line ("G", "PROPF") waits for more bytes.
  while (LooksLikeHttp(s.client.Peek(s.client.Buffered())) == HttpStart::Undecided &&
         s.client.Buffered() < kFirstChunk) {
    if (co_await s.client.ReadMore(kFirstChunk)) break;
  }
  if (s.deadline.Expired()) co_return;
  s.firstChunk = std::string(s.client.Peek(std::min(s.client.Buffered(), kFirstChunk)));
  Trace(SessionStep::FirstBytesRead);
  s.fromOwnInspectionPort = CarriesInspectionPass(s.firstChunk);

  // The port's record, read once the client has spoken.
  const config::ProxyLists& proxyInfo = s.ReadRecord();
  const bool http = IsHTTP(s.firstChunk);
  s.socks5 = !http && IsSocks5Greeting(s.firstChunk);

  // The head map of the first bytes, with the request URL and status the records name.
  s.requestInfo = monitor::ParseHeadMap(s.firstChunk);
  Trace(SessionStep::RequestHeadParsed);
  s.requestInfo["Username"] = proxyInfo.Username;
  if (auto it = s.requestInfo.find("Request Url"); it != s.requestInfo.end()) s.requestUrl = it->second;
  if (auto it = s.requestInfo.find("Status"); it != s.requestInfo.end()) s.httpStatus = it->second;
  Trace(SessionStep::RequestUrlTaken);

  // The local address the client reached, against the global whitelist.
  if (Verdict v = CheckLocalAddress([&s] { return s.client.LocalAddr(); }, proxyInfo); !v.allowed) {
    s.RecordFailure({.status = s.httpStatus, .troubleshooting = "Not on the whitelist", .result = v.message});
    runlog::Notice(runlog::LoggerLevel, v.message);
    console::Line(v.message);
    std::string answer;
    if (http) answer = HttpRefusal(403, v.message);
    co_await s.Answer(std::move(answer));
    co_return;
  }
  Trace(SessionStep::LocalAddressAllowed);

  // The protocol the client speaks: SOCKS5, HTTP-proxy requests, or neither.
  if (s.socks5) {
    co_await Socks5Session(s);
  } else if (!http) {
    Trace(SessionStep::UnsupportedProtocol);
    s.RecordFailure({.status = s.httpStatus, .result = "Unsupported protocol"});
    std::string answer;
    if (!s.firstChunk.empty()) answer = RefusalText("Unsupported protocol");
    co_await s.Answer(std::move(answer));
  } else {
    s.deadline.Disarm();
    if (co_await ServeHttpProxy(s) == HttpProxyEnd::TunnelAsked) co_await RelayConnectTunnel(s);
    if (s.Counted()) config::Ports().AddConnection(s.index, s.totalFlow, s.httpStatus);
  }
}

asio::awaitable<void> RunSession(tcp::socket socket, tcp::endpoint peer, std::int64_t port) {
  Session s(std::move(socket), port, co_await asio::this_coro::executor);
  s.client.KnowRemote(peer);
  try {
    co_await Serve(s);
  } catch (const std::exception& e) {
    console::Line("session of port " + std::to_string(port) + " ended by a fault: " + e.what());
  }
  // The session's destructor closes both connections.
}

}  // namespace

void StartSession(tcp::socket socket, const tcp::endpoint& peer, std::int64_t port) {
  // Everything of one session runs on its own strand: the relay's two directions and the
  // deadline never touch the sockets at the same time. With one worker thread nothing runs at
  // the same time anyway, and the strand would only cost a lock per step.
  auto start = [&](const auto& executor) {
    asio::co_spawn(executor, RunSession(std::move(socket), peer, port), asio::detached);
  };
  if (core::WorkerThreads() > 1) start(asio::make_strand(socket.get_executor()));
  else start(socket.get_executor());
}

}  // namespace vostek::engine
