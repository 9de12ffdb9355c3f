#include "engine/session_state.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <mutex>
#include <optional>

#include "config/port_store.hpp"
#include "engine/inspection_pass.hpp"
#include "engine/socks5_client.hpp"
#include "monitor/uselog.hpp"
#include "platform/console.hpp"
#include "core/runlog.hpp"

namespace vostek::engine {

namespace asio = boost::asio;

namespace {

// How long a closing session goes on reading what its client still sends.
constexpr auto kDrainTime = std::chrono::milliseconds(500);
constexpr std::size_t kDrainBytes = 1 << 20;

const char* StatusPhrase(int status) {
  switch (status) {
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 502: return "Bad Gateway";
    default: return "Error";
  }
}

// A port whose password was saved under another key file: sending the stored text upstream
// would be sending garbage as the password.
constexpr const char* kPasswordSealed =
    "The port's password cannot be read (saved under another key file): enter it again";

std::optional<config::UserConnectInfo> UpstreamOf(std::int64_t port) { return config::Ports().UpstreamOf(port); }

}  // namespace

std::string RefusalText(const std::string& reason) {
  return "HTTP/1.1 401 Unauthorized\nContent-Type: text/plain; charset=utf-8\n"
         "WWW-Authenticate: Basic realm=\"proxy\"\n\nerrorMsg: " +
         reason;
}

std::string HttpRefusal(int status, const std::string& reason) {
  std::string body = "errorMsg: " + reason;
  return "HTTP/1.1 " + std::to_string(status) + " " + StatusPhrase(status) +
         "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

std::string KeptConnectionKey(std::int64_t port, const std::string& target) {
  auto login = UpstreamOf(port);
  if (!login) return {};
  // NUL cannot occur in a target or a login read from the data file, so the parts stay apart.
  std::string key = target;
  for (const std::string* part : {&login->Server, &login->Username, &login->Password}) {
    key += '\0';
    key += *part;
  }
  return key;
}

void Trace(SessionStep step) { runlog::Warn(runlog::WARNING, "error ---" + std::to_string(static_cast<int>(step))); }

void ShowTarget(const std::string& address) {
  runlog::Notice(runlog::LoggerLevel, "request host ", address);
  console::Line("request host:  " + address);
}

Session::Session(asio::ip::tcp::socket socket, std::int64_t port, const asio::any_io_executor& executor)
    : client(std::move(socket), 4096),
      upstream(asio::ip::tcp::socket(client.Socket().get_executor()), 16384),
      deadline(executor),
      index(port) {}

Session::~Session() {
  CloseConn(&client);
  CloseConn(&upstream);
}

void Session::RecordFailure(monitor::UsageRecord record) {
  if (fromOwnInspectionPort) return;
  record.code = monitor::kFailedCode;
  record.port = index;
  record.url = requestUrl;
  monitor::WriteUsageRecord(std::move(record));
}

void Session::RecordSuccess(std::int64_t flows) {
  if (fromOwnInspectionPort) return;
  if (!foldedRequestInfo.empty()) {
    requestInfo = monitor::UnfoldHeadMap(foldedRequestInfo);
    std::string().swap(foldedRequestInfo);
  }
  monitor::WriteUsageRecord({.code = 200,
                             .port = index,
                             .status = httpStatus,
                             .host = address,
                             .url = requestUrl,
                             .protocol = protocol,
                             .result = monitor::DetailMap(requestInfo, duration),
                             .durationMs = duration,
                             .flows = flows});
}

const config::ProxyLists& Session::ReadRecord() {
  record = std::make_unique<config::ProxyLists>(config::Ports().Find(index).value_or(config::ProxyLists{}));
  if (fromOwnInspectionPort) LeaveOutClientAddressLists(*record);
  return *record;
}

void Session::ForgetHandshake() {
  record.reset();
  std::string().swap(firstChunk);
  foldedRequestInfo = monitor::FoldHeadMap(requestInfo);
  requestInfo.clear();
}

asio::awaitable<void> Session::Answer(std::string bytes) {
  if (!bytes.empty()) co_await client.Write(bytes);
  co_await End();
}

asio::awaitable<void> Session::End() {
  CloseConn(&upstream);
  if (!client.IsOpen()) co_return;
  client.ShutdownSend();
  client.Consume(client.Buffered());
  deadline.Arm(client.Socket(), kDrainTime);
  char sink[4096];
  std::size_t drained = 0;
  while (drained < kDrainBytes) {
    auto [ec, n] = co_await client.ReadSome(sink, sizeof sink);
    if (ec || n == 0) break;
    drained += n;
  }
  deadline.Disarm();
  client.Close();
}

asio::awaitable<DialOutcome> DialTarget(Session& s, const std::string& target) {
  Trace(SessionStep::DialStarted);
  auto upstreamInfo = UpstreamOf(s.index);
  if (!upstreamInfo) {
    Trace(SessionStep::NoUpstreamLogin);
    s.RecordFailure({.status = s.httpStatus, .host = target, .protocol = s.protocol, .result = kPortClosedText});
    co_return DialOutcome{kPortClosedText, 1};
  }
  if (upstreamInfo->PasswordSealed) {
    Trace(SessionStep::NoUpstreamLogin);
    s.RecordFailure({.status = s.httpStatus, .host = target, .protocol = s.protocol, .result = kPasswordSealed});
    co_return DialOutcome{kPasswordSealed, 1};
  }
  const auto started = std::chrono::steady_clock::now();
  Socks5Dialer dialer;
  Error setupError = dialer.Setup(upstreamInfo->Server, upstreamInfo->Username, upstreamInfo->Password);
  Trace(SessionStep::DialerSetUp);
  if (setupError) {
    Trace(SessionStep::DialerSetupFailed);
    co_return DialOutcome{setupError, 1};
  }
  s.upstream.Reset();
  std::uint8_t reply = 1;
  s.deadline.Arm(s.upstream.Socket(), HandshakeLimit());
  Error dialError = co_await dialer.Dial(target, s.upstream, &reply);
  s.deadline.Disarm();
  if (dialError && s.deadline.Expired()) {
    const auto limit = std::chrono::duration_cast<std::chrono::seconds>(HandshakeLimit()).count();
    dialError = "the upstream SOCKS5 server " + upstreamInfo->Server + " did not connect to " + target + " within " +
                std::to_string(limit) + " seconds";
    reply = 4;  // host unreachable
  }
  s.duration =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
  Trace(SessionStep::DialEnded);
  if (dialError) {
    Trace(SessionStep::DialFailed);
    s.upstream.Reset();
    s.RecordFailure({.status = s.httpStatus,
                     .host = target,
                     .protocol = s.protocol,
                     .troubleshooting = dialError.Message(),
                     .durationMs = s.duration});
    co_return DialOutcome{dialError, reply};
  }
  s.connected = true;
  co_return DialOutcome{};
}

}  // namespace vostek::engine
