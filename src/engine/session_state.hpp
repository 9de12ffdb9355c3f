// What one client session of a proxy port keeps from its start to its end, and the steps that
// the SOCKS5, CONNECT and plain-HTTP paths share: the usage records, the answers that end a
// session, and the dial through the port's upstream server.
#pragma once
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "config/models.hpp"
#include "engine/buffered_conn.hpp"
#include "engine/step_deadline.hpp"
#include "monitor/detail_maps.hpp"
#include "monitor/usage_record.hpp"
#include "util/error.hpp"

namespace vostek::engine {

// The 401-style text of the first versions, still written to a client that speaks neither
// SOCKS5 nor HTTP.
std::string RefusalText(const std::string& reason);
// A complete HTTP answer that ends the connection, with the reason as its body.
std::string HttpRefusal(int status, const std::string& reason);

// The steps of a session that leave a progress mark in the run log. The run log shows a step by
// its number ("error ---6"), so the numbers are kept as they have always been written.
enum class SessionStep {
  FirstBytesRead = 1,
  RequestHeadParsed = 2,
  RequestUrlTaken = 3,
  LocalAddressAllowed = 4,
  RulesPassed = 5,
  Socks5RequestRead = 6,
  Socks5TargetRefused = 7,
  Socks5TargetAllowed = 8,
  Socks5ConnectAsked = 9,
  HttpProxyStarted = 10,
  HttpTargetRefused = 11,
  HttpTargetAllowed = 12,
  UnsupportedProtocol = 13,
  TargetShown = 14,
  RefusalShown = 15,
  DialStarted = 16,
  NoUpstreamLogin = 17,
  DialerSetUp = 18,
  DialerSetupFailed = 19,
  DialEnded = 20,
  DialFailed = 21,
  TargetConnectionReady = 22,
  AnswerRelayed = 23,
  RelayStarted = 24,
  RelayEnded = 25,
  Socks5Recorded = 26,
  RequestHeadSent = 27,
};
void Trace(SessionStep step);

// The target a session is about to dial (or was refused), in the run log and on the console.
void ShowTarget(const std::string& address);

// The steps before the relay keep the decoded request and the dialer in frames that end before
// the relay starts, and the port's record is let go before it, so that an idle relayed
// connection holds little more than its sockets.
struct Session {
  Session(boost::asio::ip::tcp::socket socket, std::int64_t port, const boost::asio::any_io_executor& executor);
  // The one way out: both connections are closed whatever ended the session.
  ~Session();

  BufferedConn client;
  // The target's connection through the upstream server. Its buffer is made only by a plain-HTTP
  // exchange, which reads the responses' heads.
  BufferedConn upstream;
  StepDeadline deadline;
  std::int64_t index;
  // The port's record as the checks of the current request read it (a zero record when the
  // port has none); let go while relaying (held apart, so that it costs a tunnel nothing then).
  std::unique_ptr<config::ProxyLists> record;
  monitor::HeadMap requestInfo;
  // requestInfo folded into one string while the session relays (ForgetHandshake).
  std::string foldedRequestInfo;
  std::string firstChunk;
  std::string requestUrl;
  std::string httpStatus;
  monitor::Protocol protocol = monitor::Protocol::Unknown;
  std::string address;
  bool socks5 = false;
  // The client is this process's own inspection port, which has applied the port's client
  // address lists to its real client: every reading of the record leaves them out.
  bool fromOwnInspectionPort = false;
  // An upstream connection was made: the session counts on the port's counters.
  bool connected = false;
  std::int64_t totalFlow = 0;
  std::int64_t duration = 0;

  // Leaves the usage record of a refusal or failure: its code says so, and its port and URL are
  // the session's. A session of this process's own inspection port leaves none: that port
  // records its exchanges itself.
  void RecordFailure(monitor::UsageRecord record);
  // Leaves the usage record of one exchange that was carried: a plain request with its answer,
  // a tunnel or a SOCKS5 session, with the bytes it carried; none for the inspection port's own.
  void RecordSuccess(std::int64_t flows);
  // The session counts on the port's counters: an upstream connection was made, and it does
  // not come from this process's own inspection port.
  bool Counted() const { return connected && !fromOwnInspectionPort; }

  // Writes the bytes, then ends the client connection so that it reads them: our side stops
  // sending, what the client had already sent is read and dropped for a moment, then the
  // socket closes. (A close with unread bytes would reset the connection and could destroy the
  // answer before the client read it.)
  // (Callers pass a named string: GCC 12 mishandles some temporaries inside co_await.)
  boost::asio::awaitable<void> Answer(std::string bytes);
  boost::asio::awaitable<void> End();

  // Takes the port's record afresh: a change of lists or rules applies to the next request.
  const config::ProxyLists& ReadRecord();
  // What only the steps before the relay need is let go.
  void ForgetHandshake();
};

// What a kept target connection is made for: the target and the port's upstream server, user
// and password as they stand. A kept connection serves only requests with the same key, so that
// a fresh session or another login is never carried by a connection made with the old one. Empty
// while the port has no upstream login (a closed or deleted port).
std::string KeptConnectionKey(std::int64_t port, const std::string& target);

// What a client of a closed (or deleted) port is told: the port has no upstream login then.
inline constexpr const char* kPortClosedText = "The port is closed in the manager: open it there to use it";

struct DialOutcome {
  Error error;                  // none: connected
  std::uint8_t socksReply = 0;  // the SOCKS5 reply code for our client
};

// Looks up the port's upstream login and connects s.upstream to the target through it within
// the handshake limit. A missing login and a failed dial leave their usage records (as
// kPortClosedText and with the dial error); the caller answers the client.
boost::asio::awaitable<DialOutcome> DialTarget(Session& s, const std::string& target);

}  // namespace vostek::engine
