#include "engine/http_proxy_session.hpp"

#include <boost/asio/error.hpp>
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
#include "util/console.hpp"

namespace vostek::engine {

namespace asio = boost::asio;

namespace {

// The first request's head must be whole within this time after its first bytes (or the
// handshake limit, when that is shorter).
constexpr auto kHeadDeadline = std::chrono::seconds(20);
// Bodies pass through a buffer of at most this size.
constexpr std::size_t kBodyChunk = 65536;
constexpr std::size_t kChunkedRead = 16384;

asio::awaitable<Error> PassOn(BufferedConn& to, std::int64_t& count, std::string_view bytes) {
  count += static_cast<std::int64_t>(bytes.size());
  if (auto ec = co_await to.Write(bytes)) co_return "the body could not be passed on: " + ec.message();
  co_return Error{};
}

// Copies one body from one connection to the other by its framing; count grows by what passed.
// No error once the body is complete.
asio::awaitable<Error> CopyBody(BufferedConn& from, BufferedConn& to, const Framing& framing, std::int64_t& count) {
  if (framing.body == BodyKind::None) co_return Error{};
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
      if (Error err = co_await PassOn(to, count, std::string_view(buffer.get(), n))) co_return err;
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
        if (Error err = co_await PassOn(to, count, std::string_view(buffer.get(), n))) co_return err;
        continue;
      }
      if (auto ec = co_await from.ReadMore(kChunkedRead)) co_return "the chunked body ended early: " + ec.message();
    }
    std::string_view have = from.Peek(from.Buffered());
    std::size_t taken = scanner.Feed(have);
    if (scanner.Failed()) co_return "the chunked body is malformed";
    if (Error err = co_await PassOn(to, count, have.substr(0, taken))) co_return err;
    from.Consume(taken);
  }
  co_return Error{};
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

// A CONNECT: checked, dialled, answered, relayed.
asio::awaitable<void> Tunnel(Session& s, const ProxyRequest& req) {
  s.protocol = monitor::Protocol::Https;
  s.address = req.hostPort;
  Verdict v = CheckAddressLists(s.client.RemoteAddr(), s.address, *s.record);
  if (!v.allowed) {
    co_await RefuseTarget(s, v.message);
    co_return;
  }
  Trace(SessionStep::HttpTargetAllowed);
  Trace(SessionStep::TargetShown);
  ShowTarget(s.address);
  DialOutcome dialed = co_await DialTarget(s, s.address);
  if (dialed.error) {
    co_await Refuse(s, 502, dialed.error);
    co_return;
  }
  if (co_await s.client.Write("HTTP/1.1 200 Connection established\r\n\r\n")) co_return;
  // What the client sent behind its CONNECT head is buffered and goes first.
  s.ForgetHandshake();
  s.requestInfo.clear();
  s.client.ReleaseBufferWhenDrained();
  Trace(SessionStep::RelayStarted);
  RelayCallback count = [&s](const std::string&, std::int64_t rFlow, std::int64_t wFlow) {
    s.totalFlow += rFlow + wFlow;
  };
  co_await RelayBothWays(s.client, s.upstream.Socket(), count, true);
  Trace(SessionStep::RelayEnded);
}

}  // namespace

asio::awaitable<void> ServeHttpProxy(Session& s) {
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
        co_return;
      }
      if (s.deadline.Expired()) in.error = "the request head did not arrive in time";
      {
        co_await Refuse(s, 400, in.error);
        co_return;
      }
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
      co_return;
    }

    // The port's lists and rules, as they stand for this request.
    const config::ProxyLists& record = first ? *s.record : s.ReadRecord();
    // The URL rules on the whole target: a CONNECT's host:port, another request's absolute URL.
    // The inspection port's own requests were judged by its rules already.
    const std::string& ruled = req.method == "CONNECT" ? req.hostPort : req.url;
    if (!CarriesInspectionPass(req.head) && !PassesUrlRules(s, ruled, record)) {
      const Error refused = "Not allowed to access";
      co_await Refuse(s, 403, refused);
      co_return;
    }
    if (req.method == "CONNECT") {
      co_await Tunnel(s, req);
      co_return;
    }
    s.protocol = monitor::Protocol::Http;
    s.address = req.hostPort;
    if (!first) s.requestUrl = req.url;
    Verdict v = CheckAddressLists(s.client.RemoteAddr(), s.address, record);
    if (!v.allowed) {
      co_await RefuseTarget(s, v.message);
      co_return;
    }
    Trace(SessionStep::HttpTargetAllowed);
    Trace(SessionStep::TargetShown);
    ShowTarget(s.address);
    s.record.reset();  // read again for the next request; not held while the exchange runs

    // The target's connection: the kept one while the target and the port's upstream login stay
    // the same, else a new one. A kept connection that the target has closed meanwhile is replaced once for a
    // request without a body.
    const std::string head = WithTargetHost(HeadForTarget(req.head), req.authority);
    std::int64_t up = 0;
    HeadRead answer;
    for (int attempt = 0;; ++attempt) {
      const std::string key = KeptConnectionKey(s.index, s.address);
      bool kept = s.upstream.IsOpen() && !key.empty() && upstreamKey == key;
      if (!kept) {
        upstreamKey.clear();
        DialOutcome dialed = co_await DialTarget(s, s.address);
        if (dialed.error) {
          co_await Refuse(s, 502, dialed.error);
          co_return;
        }
        upstreamKey = key;
      }
      Trace(SessionStep::TargetConnectionReady);
      // The request: its head, then its body by its framing.
      // The counters count what the relay carries: the bodies and the answers. The request head
      // is rewritten for the target, outside it, as the first request's head always was.
      up = 0;
      bool sent = !co_await s.upstream.Write(head);
      if (sent) Trace(SessionStep::RequestHeadSent);
      Error bodyError;
      if (sent && framing.expectContinue && framing.body != BodyKind::None) {
        // The body is passed on before the answer is read: the client need not wait for the
        // target's own interim answer, which reaches it later as one more 1xx head.
        const std::string goOn = "HTTP/1.1 100 Continue\r\n\r\n";
        if (co_await s.client.Write(goOn)) co_return;
        framing.expectContinue = false;
      }
      if (sent) bodyError = co_await CopyBody(s.client, s.upstream, framing, up);
      if (bodyError) {
        s.totalFlow += up;
        {
          co_await Refuse(s, 502, bodyError);
          co_return;
        }
      }
      if (sent) answer = co_await ReadWholeHead(s.upstream);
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
    for (;;) {
      Error bad = answer.error;
      if (!bad) bad = ResponseFraming(answer.head, req.method, frame);
      if (bad) {
        s.totalFlow += down;
        if (down > 0) {
          co_await s.End();
          co_return;
        }
        {
          const Error why = "the target did not answer: " + bad.Message();
          co_await Refuse(s, 502, why);
          co_return;
        }
      }
      down += static_cast<std::int64_t>(answer.head.size());
      if (co_await s.client.Write(answer.head)) {
        s.totalFlow += down;
        co_return;
      }
      if (frame.status == 101) {
        // A switched protocol (WebSocket): from here on both directions as they come.
        s.totalFlow += down;
        s.client.ReleaseBufferWhenDrained();
        s.ForgetHandshake();
        RelayCallback count = [&s](const std::string&, std::int64_t rFlow, std::int64_t wFlow) {
          s.totalFlow += rFlow + wFlow;
        };
        co_await RelayBothWays(s.client, s.upstream, count, true);
        Trace(SessionStep::AnswerRelayed);
        co_return;
      }
      if (frame.status / 100 != 1) break;
      answer = co_await ReadWholeHead(s.upstream);
    }
    Error bodyError = co_await CopyBody(s.upstream, s.client, frame.framing, down);
    s.totalFlow += down;
    Trace(SessionStep::AnswerRelayed);
    if (bodyError) {
      co_await s.End();
      co_return;
    }
    if (!frame.framing.keepAlive) {
      s.upstream.Reset();
      upstreamKey.clear();
    }
    if (!framing.keepAlive || frame.framing.body == BodyKind::UntilClose) {
      co_await s.End();
      co_return;
    }
  }
}

}  // namespace vostek::engine
