#include "engine/http_proxy_session.hpp"

#include <boost/asio/error.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <memory>
#include <optional>

#include "engine/access.hpp"
#include "engine/head_reader.hpp"
#include "engine/http_message.hpp"
#include "engine/http_request.hpp"
#include "engine/inspection_pass.hpp"
#include "engine/relay.hpp"
#include "engine/request_rules.hpp"
#include "engine/session_state.hpp"
#include "monitor/detail_maps.hpp"
#include "platform/socket_options.hpp"
#include "util/await_error_as_value.hpp"
#include "platform/console.hpp"

namespace vostek::engine {

namespace asio = boost::asio;

namespace {

// The first request's head must be whole within this time after its first bytes (or the
// handshake limit, when that is shorter).
constexpr auto kHeadDeadline = std::chrono::seconds(20);
// Bodies pass through a buffer of at most this size.
constexpr std::size_t kBodyChunk = 65536;
constexpr std::size_t kChunkedRead = 16384;

// While a request's body goes to the site, the site may answer before it has read it all: a
// 413 for an upload too large (and such a site often stops reading, so a write would wait until
// it resets the connection), or an interim 100, which goes to the client at once.
struct AnswerWatch {
  BufferedConn& site;
  BufferedConn& client;
  bool finalCame = false;  // the site's final answer (or the end of its connection) came: stop sending
  bool siteGone = false;   // a write to the site failed: it may have answered before it left
  bool bodyWhole = false;  // the answer came as the body's last bytes had gone whole: none is left behind
};

bool HasBytesToRead(BufferedConn& conn) {
  boost::system::error_code ec;
  return conn.Buffered() > 0 || conn.Socket().available(ec) > 0;
}

asio::awaitable<HeadRead> ReadAnswerHead(BufferedConn& site);
std::string_view StatusDigitsAhead(BufferedConn& site, char (&peeked)[16]);

asio::awaitable<Error> PassOn(BufferedConn& to, std::int64_t& count, std::string_view bytes) {
  count += static_cast<std::int64_t>(bytes.size());
  if (auto ec = co_await to.Write(bytes)) co_return "the body could not be passed on: " + ec.message();
  co_return Error{};
}

// written: what went, also when the write is cancelled.
asio::awaitable<boost::system::error_code> WriteAll(BufferedConn& to, std::string_view bytes, std::size_t& written) {
  auto [ec, n] = co_await asio::async_write(to.Socket(), asio::buffer(bytes.data(), bytes.size()), kAwaitErrorAsValue);
  written = n;
  co_return ec;
}

// Returns once the site has a final answer to give (or has ended its connection); interim
// answers that come first are relayed to the client.
asio::awaitable<void> AwaitFinalAnswer(AnswerWatch& watch) {
  for (;;) {
    if (!HasBytesToRead(watch.site)) {
      auto [ec] = co_await watch.site.Socket().async_wait(asio::ip::tcp::socket::wait_read, kAwaitErrorAsValue);
      if (ec) co_return;  // cancelled: the piece was written first
    }
    char peeked[16];
    const std::string_view status = StatusDigitsAhead(watch.site, peeked);
    if (status.empty() || status[0] != '1' || status == "101") co_return;
    HeadRead interim = co_await ReadAnswerHead(watch.site);
    if (interim.error) co_return;
    std::string forClient = HeadForClient(interim.head, false, false);
    if (co_await watch.client.Write(forClient)) co_return;
  }
}

// PassOn while the site is watched: once its final answer comes, nothing more is sent.
// lastPiece: these bytes end the body. An answer to the whole body may be seen before the end of
// the write that sent its last bytes: when those went whole, none of the body is left behind.
asio::awaitable<Error> PassOnWatched(BufferedConn& to, std::int64_t& count, std::string_view bytes, AnswerWatch* watch,
                                     bool& stopped, bool lastPiece) {
  if (!watch) co_return co_await PassOn(to, count, bytes);
  using namespace asio::experimental::awaitable_operators;
  count += static_cast<std::int64_t>(bytes.size());
  std::size_t written = 0;
  auto first = co_await (WriteAll(to, bytes, written) || AwaitFinalAnswer(*watch));
  if (first.index() == 1) {
    watch->finalCame = stopped = true;
    watch->bodyWhole = lastPiece && written == bytes.size();
    co_return Error{};
  }
  if (auto ec = std::get<0>(first)) {
    watch->siteGone = true;
    co_return "the body could not be passed on: " + ec.message();
  }
  co_return Error{};
}

// Copies one body from one connection to the other by its framing; count grows by what passed.
// No error once the body is complete, or once the watched site's final answer stopped it.
asio::awaitable<Error> CopyBody(BufferedConn& from, BufferedConn& to, const Framing& framing, std::int64_t& count,
                                AnswerWatch* watch = nullptr) {
  if (framing.body == BodyKind::None) co_return Error{};
  bool stopped = false;
  // A short body takes a buffer of its own size.
  const std::size_t bufferSize = framing.body == BodyKind::Length
                                     ? static_cast<std::size_t>(std::min<std::uint64_t>(framing.length, kBodyChunk))
                                     : kBodyChunk;
  std::unique_ptr<char[]> buffer(new char[bufferSize]);
  if (framing.body != BodyKind::Chunked) {
    std::uint64_t due = framing.length;
    const bool untilClose = framing.body == BodyKind::UntilClose;
    while (untilClose || due > 0) {
      std::size_t want = untilClose ? bufferSize : static_cast<std::size_t>(std::min<std::uint64_t>(due, bufferSize));
      auto [ec, n] = co_await from.ReadSome(buffer.get(), want);
      if (n == 0) {
        if (untilClose && ec == asio::error::eof) co_return Error{};
        co_return "the body ended early: " + (ec ? ec.message() : std::string("no data"));
      }
      const bool last = !untilClose && n >= due;
      if (Error err = co_await PassOnWatched(to, count, std::string_view(buffer.get(), n), watch, stopped, last))
        co_return err;
      if (stopped) co_return Error{};
      due -= std::min<std::uint64_t>(due, n);
    }
    co_return Error{};
  }
  ChunkedScanner scanner;
  while (!scanner.Done()) {
    if (from.Buffered() == 0) {
      if (std::uint64_t due = scanner.DataDue(); due > 0) {
        // Inside a chunk's data: straight through the large buffer.
        auto [ec, n] =
            co_await from.ReadSome(buffer.get(), static_cast<std::size_t>(std::min<std::uint64_t>(due, bufferSize)));
        if (n == 0) co_return "the chunked body ended early: " + (ec ? ec.message() : std::string("no data"));
        scanner.Feed(std::string_view(buffer.get(), n));
        if (Error err =
                co_await PassOnWatched(to, count, std::string_view(buffer.get(), n), watch, stopped, scanner.Done()))
          co_return err;
        if (stopped) co_return Error{};
        continue;
      }
      if (auto ec = co_await from.ReadMore(kChunkedRead)) co_return "the chunked body ended early: " + ec.message();
    }
    std::string_view have = from.Peek(from.Buffered());
    std::size_t taken = scanner.Feed(have);
    if (scanner.Failed()) co_return "the chunked body is malformed";
    if (Error err = co_await PassOnWatched(to, count, have.substr(0, taken), watch, stopped, scanner.Done()))
      co_return err;
    if (stopped && !watch->bodyWhole) co_return Error{};
    from.Consume(taken);
  }
  co_return Error{};
}

// A head from the target, with bare LF line ends made CRLF as browsers take them.
asio::awaitable<HeadRead> ReadAnswerHead(BufferedConn& site) {
  HeadRead r = co_await ReadWholeHead(site);
  if (!r.error && HasBareLineFeed(r.head)) r.head = WithCrlfLineEnds(r.head);
  co_return r;
}

// The three status digits of the answer whose bytes come next from the site, looked at without
// taking them; empty while they have not all come.
std::string_view StatusDigitsAhead(BufferedConn& site, char (&peeked)[16]) {
  std::string_view ahead = site.Peek(site.Buffered());
  if (ahead.size() < 12) {
    const std::size_t n = platform::PeekArrived(site.Socket(), peeked, sizeof peeked);
    ahead = site.Buffered() > 0 ? ahead : std::string_view(peeked, n);
  }
  const std::size_t space = ahead.find(' ');
  if (space == std::string_view::npos || ahead.size() < space + 4) return {};
  return ahead.substr(space + 1, 3);
}

// An interim answer (100 Continue, 102, 103) that another head follows; 101 ends the exchange.
bool IsInterim(const HeadRead& answer) {
  if (answer.error) return false;
  const std::string_view line = answer.head;
  const std::size_t space = line.find(' ');
  return space != std::string_view::npos && space + 3 < line.size() && line[space + 1] == '1' &&
         line.substr(space + 1, 3) != "101";
}

// Whether the target speaks before the client goes on with a body that waits for "100 Continue"
// (a client that stops waiting sends it anyway).
asio::awaitable<bool> TargetSpeaksFirst(Session& s) {
  if (s.client.Buffered() > 0) co_return false;
  if (HasBytesToRead(s.upstream)) co_return true;
  using namespace asio::experimental::awaitable_operators;
  using tcp = asio::ip::tcp;
  auto first = co_await (s.upstream.Socket().async_wait(tcp::socket::wait_read, kAwaitErrorAsValue) ||
                         s.client.Socket().async_wait(tcp::socket::wait_read, kAwaitErrorAsValue));
  co_return first.index() == 0;
}

// Ends the client's connection with an HTTP refusal that tells why.
asio::awaitable<void> Refuse(Session& s, int status, Error reason) {
  std::string answer = HttpRefusal(status, reason.Message());
  co_await s.Answer(std::move(answer));
}

// A target the address lists refuse: recorded, shown, and answered with 403 and the reason.
asio::awaitable<void> RefuseTarget(Session& s, const std::string& reason) {
  s.RecordFailure(
      {.status = s.httpStatus, .host = s.address, .protocol = s.protocol, .troubleshooting = reason, .result = reason});
  Trace(SessionStep::HttpTargetRefused);
  ShowTarget(s.address);
  Trace(SessionStep::RefusalShown);
  co_await Refuse(s, 403, reason);
}

}  // namespace

namespace {

// The tunnel's target checked and dialled, and the client told; false when it was refused or
// failed (and answered). Its own coroutine, so that what these steps keep ends with them.
asio::awaitable<bool> OpenConnectTunnel(Session& s) {
  s.protocol = monitor::Protocol::Https;
  Verdict v = CheckAddressLists(s.client.RemoteAddr(), s.address, *s.record);
  if (!v.allowed) {
    co_await RefuseTarget(s, v.message);
    co_return false;
  }
  Trace(SessionStep::HttpTargetAllowed);
  Trace(SessionStep::TargetShown);
  ShowTarget(s.address);
  DialOutcome dialed = co_await DialTarget(s, s.address);
  if (dialed.error) {
    co_await Refuse(s, 502, dialed.error);
    co_return false;
  }
  co_return !co_await s.client.Write("HTTP/1.1 200 Connection established\r\n\r\n");
}

}  // namespace

asio::awaitable<void> RelayConnectTunnel(Session& s) {
  if (!co_await OpenConnectTunnel(s)) co_return;
  // What the client sent behind its CONNECT head is buffered and goes first.
  s.ForgetHandshake();
  s.client.ReleaseBufferWhenDrained();
  s.upstream.ReleaseBufferWhenDrained();
  Trace(SessionStep::RelayStarted);
  std::int64_t relayed = 0;
  RelayCallback count = [&relayed](const std::string&, std::int64_t rFlow, std::int64_t wFlow) {
    relayed = rFlow + wFlow;
  };
  co_await RelayBothWays(s.client, s.upstream, count, true);
  s.totalFlow += relayed;
  Trace(SessionStep::RelayEnded);
  s.RecordSuccess(relayed);
}

asio::awaitable<HttpProxyEnd> ServeHttpProxy(Session& s) {
  Trace(SessionStep::HttpProxyStarted);
  std::string().swap(s.firstChunk);
  std::string upstreamKey;  // what s.upstream was made for while it is kept (KeptConnectionKey)
  for (bool first = true;; first = false) {
    // The request's head, whole. A kept connection waits for its next request as long as for a new
    // client's first bytes.
    s.deadline.Arm(
        s.client.Socket(),
        first ? std::min<std::chrono::steady_clock::duration>(kHeadDeadline, HandshakeLimit()) : HandshakeLimit());
    HeadRead in = co_await ReadWholeHead(s.client);
    s.deadline.Disarm();
    if (in.error) {
      if (in.nothing && !first) {
        co_await s.End();
        co_return HttpProxyEnd::Done;
      }
      if (s.deadline.Expired()) in.error = "the request head did not arrive in time";
      {
        co_await Refuse(s, 400, in.error);
        co_return HttpProxyEnd::Done;
      }
    }
    // A client's line ends are CRLF: a bare LF would be read one way here and another by the
    // target.
    if (HasBareLineFeed(in.head)) {
      co_await Refuse(s, 400, "the request head has a line that ends in LF without CR");
      co_return HttpProxyEnd::Done;
    }

    // Its target and framing.
    ProxyRequest req;
    DecodeResult decoded = DecodeProxyRequest(std::move(in.head), req);
    Framing framing;
    Error bad = decoded.error;
    if (!bad && decoded.closeConn) bad = "the request line has no target";
    if (!bad) bad = RequestFraming(req.head, framing);
    if (bad) {
      co_await Refuse(s, 400, bad);
      co_return HttpProxyEnd::Done;
    }

    // The port's lists and rules, as they stand for this request.
    // A request from this process's own inspection port is recorded there, not here.
    if (!s.fromOwnInspectionPort && CarriesInspectionPass(req.head)) s.fromOwnInspectionPort = true;
    const config::ProxyLists& record = first ? *s.record : s.ReadRecord();
    if (!first && !s.fromOwnInspectionPort) {
      // The detail of this request's usage record (the first one's was read with the first bytes).
      s.requestInfo = monitor::ParseHeadMap(req.head);
      s.requestInfo["Username"] = record.Username;
    }
    // The URL rules on the whole target: a CONNECT's host:port, another request's absolute URL.
    // The inspection port's own requests were judged by its rules already.
    const std::string& ruled = req.method == "CONNECT" ? req.hostPort : req.url;
    if (!s.fromOwnInspectionPort && !PassesUrlRules(s, ruled, record)) {
      const Error refused = "Not allowed to access";
      co_await Refuse(s, 403, refused);
      co_return HttpProxyEnd::Done;
    }
    if (req.method == "CONNECT") {
      // The tunnel is relayed by the caller, once this task's state (the heads, the kept
      // connection's key) has been let go: an idle tunnel keeps only what relaying needs.
      s.address = std::move(req.hostPort);
      co_return HttpProxyEnd::TunnelAsked;
    }
    s.protocol = monitor::Protocol::Http;
    s.address = req.hostPort;
    if (!first) s.requestUrl = req.url;
    Verdict v = CheckAddressLists(s.client.RemoteAddr(), s.address, record);
    if (!v.allowed) {
      co_await RefuseTarget(s, v.message);
      co_return HttpProxyEnd::Done;
    }
    Trace(SessionStep::HttpTargetAllowed);
    Trace(SessionStep::TargetShown);
    ShowTarget(s.address);
    s.record.reset();  // read again for the next request; not held while the exchange runs

    // The target's connection: the kept one while the target and the port's upstream login stay
    // the same and the target has not closed it, else a new one. A kept connection that turns out
    // closed when the request goes out is replaced once for a request without a body.
    const std::string head = WithTargetHost(HeadForTarget(req.head, framing.upgrade), req.authority);
    std::int64_t up = 0;
    HeadRead answer;
    bool bodyLeftBehind = false;  // the client's body did not all reach the target
    for (int attempt = 0;; ++attempt) {
      const std::string key = KeptConnectionKey(s.index, s.address);
      if (s.upstream.IsOpen() && upstreamKey == key && !s.upstream.IdleAndOpen()) s.upstream.Reset();
      // A closed or deleted port has no key: its dial says so to the client and the log.
      bool kept = s.upstream.IsOpen() && !key.empty() && upstreamKey == key;
      if (!kept) {
        upstreamKey.clear();
        DialOutcome dialed = co_await DialTarget(s, s.address);
        if (dialed.error) {
          co_await Refuse(s, 502, dialed.error);
          co_return HttpProxyEnd::Done;
        }
        upstreamKey = key;
      }
      Trace(SessionStep::TargetConnectionReady);
      // The request: its head, then its body by its framing. The counters count what the relay
      // carries: the bodies and the answers; the request head is rewritten for the target,
      // outside it, as the first request's head always was.
      up = 0;
      bool sent = !co_await s.upstream.Write(head);
      if (sent) Trace(SessionStep::RequestHeadSent);
      answer = HeadRead{};
      bool answered = false;  // answer holds the target's final head (or why there is none)
      if (sent && framing.body != BodyKind::None) {
        // A client that waits for "100 Continue" gets the target's own answer: the target may
        // refuse the body before it is sent. (A client that stops waiting sends it anyway.)
        if (framing.expectContinue && co_await TargetSpeaksFirst(s)) {
          answer = co_await ReadAnswerHead(s.upstream);
          answered = !IsInterim(answer);
          if (!answered) {
            std::string interim = HeadForClient(answer.head, false, false);
            if (co_await s.client.Write(interim)) co_return HttpProxyEnd::Done;
          }
        }
        AnswerWatch watch{s.upstream, s.client};
        Error bodyError;
        if (!answered) bodyError = co_await CopyBody(s.client, s.upstream, framing, up, &watch);
        if (watch.finalCame) {
          answer = co_await ReadAnswerHead(s.upstream);
          answered = true;
        }
        bodyLeftBehind = answered && !watch.bodyWhole;
        if (bodyError && !answered && watch.siteGone) {
          // The target may have answered and closed before taking the whole body: its answer
          // is what the client needs to see.
          answer = co_await ReadAnswerHead(s.upstream);
          answered = true;
          bodyLeftBehind = true;
          if (answer.error) {
            s.totalFlow += up;
            co_await Refuse(s, 502, bodyError);
            co_return HttpProxyEnd::Done;
          }
        } else if (bodyError && !answered) {
          s.totalFlow += up;
          co_await Refuse(s, 502, bodyError);
          co_return HttpProxyEnd::Done;
        }
      }
      if (sent && !answered) answer = co_await ReadAnswerHead(s.upstream);
      if (kept && attempt == 0 && framing.body == BodyKind::None && (!sent || answer.nothing)) {
        s.upstream.Reset();
        continue;
      }
      if (!sent) answer.error = "the request could not be sent to the target";
      break;
    }
    s.totalFlow += up;

    // The answer: interim heads, then the final head and its body by its framing.
    std::int64_t down = 0;
    ResponseFrame frame;
    bool closing = false;  // the client's connection ends after this answer
    for (;;) {
      Error bad = answer.error;
      if (!bad) bad = ResponseFraming(answer.head, req.method, frame);
      // A switched protocol that the request did not ask for would hand this connection's next
      // requests to the target as raw bytes.
      if (!bad && frame.status == 101 && !framing.upgrade)
        bad = "it switched protocols though the request did not ask to upgrade";
      if (bad) {
        s.totalFlow += down;
        if (down > 0) {
          co_await s.End();
          co_return HttpProxyEnd::Done;
        }
        {
          const Error why = "the target did not answer: " + bad.Message();
          co_await Refuse(s, 502, why);
          co_return HttpProxyEnd::Done;
        }
      }
      const bool interim = frame.status / 100 == 1 && frame.status != 101;
      closing = !interim && (!framing.keepAlive || frame.framing.body == BodyKind::UntilClose || bodyLeftBehind);
      std::string forClient = HeadForClient(answer.head, frame.status == 101, closing);
      // A short body that came in with its head goes out in the same write: one send instead of two.
      if (!interim && frame.framing.body == BodyKind::Length && frame.framing.length <= kBodyChunk &&
          s.upstream.Buffered() >= frame.framing.length) {
        const auto length = static_cast<std::size_t>(frame.framing.length);
        forClient.append(s.upstream.Peek(length));
        s.upstream.Consume(length);
        frame.framing.body = BodyKind::None;
      }
      down += static_cast<std::int64_t>(forClient.size());
      if (co_await s.client.Write(forClient)) {
        s.totalFlow += down;
        co_return HttpProxyEnd::Done;
      }
      if (frame.status == 101) {
        // A switched protocol (WebSocket): from here on both directions as they come.
        s.client.ReleaseBufferWhenDrained();
        s.upstream.ReleaseBufferWhenDrained();
        s.ForgetHandshake();
        std::int64_t relayed = 0;
        RelayCallback count = [&relayed](const std::string&, std::int64_t rFlow, std::int64_t wFlow) {
          relayed += rFlow + wFlow;
        };
        co_await RelayBothWays(s.client, s.upstream, count, true);
        s.totalFlow += down + relayed;
        Trace(SessionStep::AnswerRelayed);
        s.RecordSuccess(up + down + relayed);
        co_return HttpProxyEnd::Done;
      }
      if (!interim) break;
      answer = co_await ReadAnswerHead(s.upstream);
    }
    Error bodyError = co_await CopyBody(s.upstream, s.client, frame.framing, down);
    s.totalFlow += down;
    Trace(SessionStep::AnswerRelayed);
    if (bodyError) {
      co_await s.End();
      co_return HttpProxyEnd::Done;
    }
    s.RecordSuccess(up + down);
    if (!frame.framing.keepAlive || bodyLeftBehind) {
      s.upstream.Reset();
      upstreamKey.clear();
    }
    if (closing) {
      co_await s.End();
      co_return HttpProxyEnd::Done;
    }
  }
}

}  // namespace vostek::engine
