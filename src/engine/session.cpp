// One client of a proxy port, from the first bytes to the end of the relay: protocol detection,
// access checks, the SOCKS5 or HTTP-proxy handshake, the dial through the account's upstream
// SOCKS5 server, the relay, the port's counters and the usage records.
#include "engine/session.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <chrono>

#include "app/runtime.hpp"
#include "config/stores.hpp"
#include "engine/access.hpp"
#include "engine/buffered_conn.hpp"
#include "engine/http_head.hpp"
#include "engine/http_request.hpp"
#include "engine/inspection_pass.hpp"
#include "engine/relay.hpp"
#include "engine/socks5_client.hpp"
#include "engine/socks5_messages.hpp"
#include "monitor/detail_maps.hpp"
#include "monitor/uselog.hpp"
#include "util/console.hpp"
#include "util/runlog.hpp"
#include "util/text.hpp"

namespace vostek::engine {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

constexpr std::size_t kClientBuffer = 4096;
constexpr std::size_t kFirstChunk = 2048;
constexpr std::size_t kGreetingRead = 299;
constexpr std::size_t kHeadRead = 2048;
constexpr auto kHeadDeadline = std::chrono::seconds(20);

std::string RefusalText(const std::string& reason) {
  return "HTTP/1.1 401 Unauthorized\nContent-Type: text/plain; charset=utf-8\n"
         "WWW-Authenticate: Basic realm=\"proxy\"\n\nerrorMsg: " + reason;
}

// Progress marks of a session in the run log.
void Trace(int n) { runlog::Warn(runlog::WARNING, "error ---" + std::to_string(n)); }

// What a session keeps from its start to its end. The steps before the relay keep their own
// state (the port's record, the decoded request, the dialer) in frames that end before the
// relay starts, so that an idle relayed connection holds little more than its buffers.
struct Session {
  Session(tcp::socket socket, std::int64_t port)
      : client(std::move(socket), kClientBuffer), upstream(client.Socket().get_executor()), index(port) {}
  // The one way out: both connections are closed whatever ended the session.
  ~Session() {
    CloseConn(&client);
    CloseConn(&upstream);
  }

  BufferedConn client;
  tcp::socket upstream;
  std::int64_t index;
  monitor::HeadMap requestInfo;
  std::string firstChunk;
  std::string requestUrl;
  std::string httpStatus;
  std::string protoType;
  std::string address;
  bool socks5 = false;
  bool blackWhiteContinue = true;
  std::int64_t totalFlow = 0;
  std::int64_t duration = 0;

  // A usage record of a refusal or failure (detail empty, url the request URL).
  void Record(std::int64_t code, std::int64_t dur, std::int64_t flows, const std::string& status, const std::string& host,
              const std::string& protocol, const std::string& troubleshooting, const std::string& result) {
    monitor::SendMsg(code, index, dur, flows, status, host, {}, requestUrl, protocol, troubleshooting,
                     boost::json::string(result));
  }

  asio::awaitable<void> Refuse(const std::string& reason) {
    co_await client.Write(RefusalText(reason));
    client.Close();
  }
};

void AddCounters(std::int64_t port, std::int64_t totalFlow, const std::string& status) {
  std::lock_guard lock(config::ConfigMutex);
  auto it = config::ListsProxyMap.find(port);
  if (it == config::ListsProxyMap.end()) return;  // deleted meanwhile: not brought back
  it->second.ConnectNum += 1;
  it->second.ConnectSuccess += 1;
  if (totalFlow > 0) it->second.ConnectFlows += totalFlow;
  it->second.Status = status;
}

// A port whose password was saved under another key file: sending the stored text upstream
// would be sending garbage as the password.
constexpr const char* kPasswordSealed =
    "The port's password cannot be read (saved under another key file): enter it again";

std::optional<config::UserConnectInfo> UpstreamOf(std::int64_t port) {
  std::lock_guard lock(config::SessionPortMutex);
  auto it = config::ConnectPortMap.find(port);
  if (it == config::ConnectPortMap.end()) return std::nullopt;
  return it->second;
}

// The SOCKS5 handshake with the client. Returns false when the session ends here.
asio::awaitable<bool> Socks5Handshake(Session& s, const config::ProxyLists& proxyInfo) {
  char greeting[kGreetingRead];
  auto [rerr, got] = co_await s.client.ReadSome(greeting, sizeof greeting);
  if (rerr && got == 0) {
    co_await s.Refuse(rerr.message());
    co_return false;
  }
  co_await s.client.Write(kSocks5NoAuth);
  Request req;
  if (auto err = co_await NewRequest(s.client, req); !err.empty()) {
    co_await s.Refuse(err);
    co_return false;
  }
  Trace(6);
  Verdict v = HandleBlackWhite(s.client.RemoteAddr(), req.dstHost, proxyInfo);
  s.blackWhiteContinue = v.allowed;
  if (v.allowed) {
    Trace(8);
    switch (req.cmd) {
      case 1:
        co_await s.client.Write(NewReply(0, "0.0.0.0:0"));
        break;
      case 2:
        co_await s.client.Write(NewReply(9, "0.0.0.0:0"));
        co_await s.Refuse("CMD_BIND_ERROR");
        co_return false;
      case 3:
        co_await s.client.Write(NewReply(0, "0.0.0.0:0"));
        co_await s.Refuse("CMD_ASSOCIATE_ERROR");
        co_return false;
      default:
        break;  // an unknown command is dialled and relayed like CONNECT
    }
    Trace(9);
    s.address = req.dstAddr;
  } else {
    s.Record(-1, 0, 0, s.httpStatus, req.dstHost, "socks5", v.message, v.message);
    Trace(7);
  }
  s.protoType = "socks5";
  co_return true;
}

// Reads the HTTP-proxy request under the head deadline.
asio::awaitable<std::string> ReadHead(Session& s, HTTPRequest& req) {
  asio::steady_timer deadline(co_await asio::this_coro::executor, kHeadDeadline);
  deadline.async_wait([&sock = s.client.Socket()](const boost::system::error_code& ec) {
    if (!ec) {
      boost::system::error_code ignored;
      sock.cancel(ignored);
    }
  });
  std::string err = co_await NewHTTPRequest(s.client, kHeadRead, req);
  deadline.cancel();
  co_return err;
}

// The HTTP-proxy handshake. Returns false when the session ends here.
asio::awaitable<bool> HttpHandshake(Session& s, const config::ProxyLists& proxyInfo) {
  Trace(10);
  HTTPRequest req;
  if (auto err = co_await ReadHead(s, req); !err.empty()) {
    co_await s.Refuse(err);
    co_return false;
  }
  bool tunnel = s.firstChunk.size() > 6 && text::ToLower(s.firstChunk.substr(0, 7)) == "connect";
  if (tunnel) {
    co_await s.client.Write("HTTP/1.1 200 Connection established\r\n\r\n");
    s.protoType = "https";
  } else {
    s.protoType = "http";
  }
  s.address = req.Host;
  Verdict v = HandleBlackWhite(s.client.RemoteAddr(), s.address, proxyInfo);
  s.blackWhiteContinue = v.allowed;
  if (v.allowed) {
    Trace(12);
  } else {
    s.Record(-1, 0, 0, s.httpStatus, s.address, s.protoType, v.message, v.message);
    Trace(11);
  }
  co_return true;
}

// Steps from the first bytes to the connection through the upstream server. Returns false when
// the session ends here.
asio::awaitable<bool> Prepare(Session& s) {
  // 1. The port's record. (The client's socket options came with it from the listener.)
  config::ProxyLists proxyInfo;
  if (auto record = config::RecordOf(s.index)) proxyInfo = std::move(*record);

  // 2. The first chunk: what the client's first read brought, at most 2048 bytes.
  co_await s.client.Fill();
  s.firstChunk = std::string(s.client.Peek(std::min(s.client.Buffered(), kFirstChunk)));
  Trace(1);

  // 3. The head map.
  s.requestInfo = monitor::parseHTTPRequest(s.firstChunk);
  Trace(2);
  s.requestInfo["Username"] = proxyInfo.Username;
  if (auto it = s.requestInfo.find("Request Url"); it != s.requestInfo.end()) s.requestUrl = it->second;
  if (auto it = s.requestInfo.find("Status"); it != s.requestInfo.end()) s.httpStatus = it->second;
  SkipClientChecksOfOwnInspectionPort(s.firstChunk, proxyInfo);
  Trace(3);

  // 4. The local address the client reached.
  if (Verdict v = HandleProxyIp([&s] { return s.client.LocalAddr(); }, proxyInfo); !v.allowed) {
    s.Record(-1, 0, 0, s.httpStatus, "", "", "Not on the whitelist", v.message);
    runlog::Notice(runlog::LoggerLevel, v.message);
    console::Line(v.message);
    co_return false;
  }
  Trace(4);

  // 5. The port's URL rules.
  if (Verdict v = HandleRules(s.requestUrl, proxyInfo); !v.allowed) {
    s.Record(-1, 0, 0, v.status, "", "", "Rule match failed", "Not allowed to access");
    runlog::Notice(runlog::LoggerLevel, v.message);
    console::Line(v.message);
    co_return false;
  }
  Trace(5);

  // 6-8. The protocol.
  s.socks5 = IsSocks5Greeting(s.firstChunk);
  if (s.socks5) {
    if (!co_await Socks5Handshake(s, proxyInfo)) co_return false;
  } else if (!IsHTTP(s.firstChunk)) {
    Trace(13);
    s.Record(-1, 0, 0, s.httpStatus, "", "", "", "Unsupported protocol");
    co_await s.Refuse("Unsupported protocol");
    co_return false;
  } else {
    if (!co_await HttpHandshake(s, proxyInfo)) co_return false;
  }
  Trace(14);

  // 9. The target.
  runlog::Notice(runlog::LoggerLevel, "request host ", s.address);
  console::Line("request host:  " + s.address);

  // 10. A refused destination ends the session without a word.
  if (!s.blackWhiteContinue) {
    Trace(15);
    co_return false;
  }
  Trace(16);

  // 11. The port's upstream login.
  auto upstreamInfo = UpstreamOf(s.index);
  if (!upstreamInfo) {
    Trace(17);
    s.Record(-1, 0, 0, s.httpStatus, s.address, s.protoType, "", "No IP selected for this port");
    co_await s.Refuse("No IP selected for this port");
    co_return false;
  }
  if (upstreamInfo->PasswordSealed) {
    Trace(17);
    s.Record(-1, 0, 0, s.httpStatus, s.address, s.protoType, "", kPasswordSealed);
    co_await s.Refuse(kPasswordSealed);
    co_return false;
  }

  // 12-13. The dial through the upstream server.
  const auto started = std::chrono::steady_clock::now();
  Socks5Dialer dialer;
  std::string setupError = dialer.Setup(upstreamInfo->Server, upstreamInfo->Username, upstreamInfo->Password);
  Trace(18);
  if (!setupError.empty()) {
    Trace(19);
    co_await s.Refuse(setupError);
    co_return false;
  }
  std::string dialError = co_await dialer.Dial(s.address, s.upstream);
  s.duration = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
  Trace(20);
  if (!dialError.empty()) {
    Trace(21);
    co_await s.Refuse(dialError);
    s.Record(-1, s.duration, 0, s.httpStatus, s.address, s.protoType, dialError, "");
    co_return false;
  }
  co_return true;
}

// 15. A plain HTTP request: its first head, in origin form, goes to the target first.
asio::awaitable<bool> SendHead(Session& s) {
  Trace(22);
  std::string head = RewriteHead(WithoutInspectionPass(s.firstChunk));
  auto [werr, put] = co_await asio::async_write(s.upstream, asio::buffer(head), asio::as_tuple(asio::use_awaitable));
  if (werr) co_return false;
  Trace(27);
  co_return true;
}

asio::awaitable<void> handleHTTPProxy(tcp::socket socket, std::int64_t port) {
  Session s(std::move(socket), port);
  try {
    if (!co_await Prepare(s)) co_return;

    // 14-15. The relay. Only what the success record needs is kept while it runs.
    const bool plain = s.protoType == "http";
    if (plain && !co_await SendHead(s)) co_return;
    std::string().swap(s.firstChunk);
    if (!s.socks5) s.requestInfo.clear();
    s.client.ReleaseBufferWhenDrained();
    auto count = [&s](const std::string&, std::int64_t rFlow, std::int64_t wFlow) { s.totalFlow = rFlow + wFlow; };
    if (plain) {
      co_await ioBindV3(s.client, s.upstream, count, true);
      Trace(23);
    } else {
      Trace(24);
      co_await ioBindV2(s.client, s.upstream, count, true);
      Trace(25);
    }

    // 16. The port's counters.
    AddCounters(port, s.totalFlow, s.httpStatus);

    // 17. SOCKS5 sessions are recorded here; HTTP-proxy clients are recorded by the inspection port.
    if (s.socks5) {
      Trace(26);
      monitor::SendMsg(200, port, s.duration, s.totalFlow, s.httpStatus, s.address, {}, s.requestUrl, "socks5", "",
                       monitor::dealRequestMap(s.requestInfo, s.duration));
    }
  } catch (const std::exception& e) {
    console::Line("session of port " + std::to_string(port) + " ended by a fault: " + e.what());
  }
  // 18. The session's destructor closes both connections.
}

}  // namespace

void StartSession(tcp::socket socket, std::int64_t port) {
  // Everything of one session runs on its own strand: the relay's two directions and the
  // deadline never touch the sockets at the same time. With one worker thread nothing runs at
  // the same time anyway, and the strand would only cost a lock per step.
  auto start = [&](const auto& executor) {
    asio::co_spawn(executor, handleHTTPProxy(std::move(socket), port), asio::detached);
  };
  if (app::WorkerThreads() > 1) start(asio::make_strand(socket.get_executor()));
  else start(socket.get_executor());
}

}  // namespace vostek::engine
