// The bodies of an inspection port's exchange stream through in pieces: the request body from the
// client to the site as it arrives, the answer's body from the site to the client likewise. Memory
// per exchange stays at one piece per direction plus what the capture keeps, whatever the size of
// the bodies. Only the inspection proxy includes this header; the streams are beast::tcp_stream or
// a TLS stream over one, on either side.
#pragma once
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/write.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/stream_traits.hpp>
#include <boost/beast/http.hpp>
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "inspect/capture.hpp"
#include "inspect/http_head.hpp"
#include "inspect/upstream.hpp"
#include "util/error.hpp"
#include "util/await_error_as_value.hpp"

namespace vostek::inspect::relay {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

inline constexpr std::size_t kPiece = 64 * 1024;
using Clock = std::chrono::steady_clock;

// What is kept of a body as it passes: its first bytes up to the capture limit, and its length.
struct BodyCapture {
  std::string kept{};
  std::uint64_t length = 0;
  std::size_t limit = 0;
  void Add(const char* data, std::size_t size) { KeepBodyPiece(kept, length, data, size, limit); }
};

enum class Streamed { Whole, HeadFailed, ReadFailed, WriteFailed };

// Streams a message from one side to the other: writes the head of `out` (which may be the parser's
// own message) to `to`, then each piece of the body the parser reads from `from`, kept in `body` as
// it passes, then the end of the body (the last chunk of a chunked one). ec holds the failure of the
// step named by the result.
// When *stop turns true (another task of the exchange decided that the message goes no further),
// the next step ends the stream as a failed read.
template <bool isRequest, class From, class To>
asio::awaitable<Streamed> StreamMessage(From& from, beast::flat_buffer& fromBuf,
                                        http::parser<isRequest, http::buffer_body>& parser, To& to,
                                        http::message<isRequest, http::buffer_body>& out, BodyCapture& body,
                                        Clock::duration timeout, beast::error_code& ec, const bool* stop = nullptr) {
  http::serializer<isRequest, http::buffer_body> sr{out};
  out.body().data = nullptr;
  out.body().size = 0;
  out.body().more = !parser.is_done();
  beast::get_lowest_layer(to).expires_after(timeout);
  auto [hec, hn] = co_await http::async_write_header(to, sr, kAwaitErrorAsValue);
  if (hec) {
    ec = hec;
    co_return Streamed::HeadFailed;
  }
  std::array<char, kPiece> piece;
  auto& in = parser.get();
  while (!parser.is_done()) {
    if (stop && *stop) {
      ec = asio::error::operation_aborted;
      co_return Streamed::ReadFailed;
    }
    in.body().data = piece.data();
    in.body().size = piece.size();
    beast::get_lowest_layer(from).expires_after(timeout);
    auto [rec, rn] = co_await http::async_read_some(from, fromBuf, parser, kAwaitErrorAsValue);
    if (rec == http::error::need_buffer) rec = {};
    if (rec) {
      ec = rec;
      co_return Streamed::ReadFailed;
    }
    const std::size_t got = piece.size() - in.body().size;
    if (got == 0 && !parser.is_done()) continue;
    body.Add(piece.data(), got);
    out.body().data = piece.data();
    out.body().size = got;
    out.body().more = !parser.is_done();
    beast::get_lowest_layer(to).expires_after(timeout);
    auto [wec, wn] = co_await http::async_write(to, sr, kAwaitErrorAsValue);
    if (wec == http::error::need_buffer) wec = {};
    if (wec) {
      ec = wec;
      co_return Streamed::WriteFailed;
    }
  }
  if (!sr.is_done()) {
    out.body().data = nullptr;
    out.body().size = 0;
    out.body().more = false;
    beast::get_lowest_layer(to).expires_after(timeout);
    auto [wec, wn] = co_await http::async_write(to, sr, kAwaitErrorAsValue);
    if (wec == http::error::need_buffer) wec = {};
    if (wec) {
      ec = wec;
      co_return Streamed::WriteFailed;
    }
  }
  co_return Streamed::Whole;
}

enum class Sent {
  Whole,        // head and body reached the site
  NothingSent,  // the site's connection failed before the head went out: a new connection may try
  SiteFailed,   // the site's connection failed while the body went out
  ClientFailed  // the client's body broke off
};

struct SendResult {
  Sent sent = Sent::Whole;
  Error error{};  // what failed, unless the whole request was sent
};

// Sends the request head (already made the site's head) and then the body as it comes from the
// client, until *stop.
template <class Client, class Site>
asio::awaitable<SendResult> SendRequest(Client& client, beast::flat_buffer& clientBuf,
                                        http::request_parser<http::buffer_body>& parser, Site& site, BodyCapture& body,
                                        Clock::duration timeout, const bool* stop = nullptr) {
  beast::error_code ec;
  const Streamed streamed =
      co_await StreamMessage(client, clientBuf, parser, site, parser.get(), body, timeout, ec, stop);
  switch (streamed) {
    case Streamed::Whole: break;
    case Streamed::HeadFailed: co_return SendResult{Sent::NothingSent, "cannot send the request: " + ec.message()};
    case Streamed::ReadFailed:
      co_return SendResult{Sent::ClientFailed, "the request's body broke off: " + ec.message()};
    case Streamed::WriteFailed: co_return SendResult{Sent::SiteFailed, "cannot send the request: " + ec.message()};
  }
  co_return SendResult{};
}

enum class HeadRead { Ok, NothingYet, Failed };

struct HeadResult {
  HeadRead read = HeadRead::Ok;
  Error error{};  // why no head was read, unless it was
};

// What the client asked of the answer besides the answer itself.
struct AnswerWanted {
  bool headRequest = false;  // the answer to a HEAD has no body
  bool upgrade = false;      // the request asked to switch protocols: a 101 is its answer
  bool toContinue = false;   // the client waits for "100 Continue" before its body
};

inline const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";

// Reads the answer's head (past interim 1xx answers) into the parser, which is made anew for each.
// The site's first "100 Continue" goes on to a client that waits for it; the other interim
// answers are not passed on. Stops when *stop turns true.
template <class Site, class Client>
asio::awaitable<HeadResult> ReadAnswerHead(Site& site, UpstreamConnection& conn,
                                           std::optional<http::response_parser<http::buffer_body>>& parser,
                                           AnswerWanted wanted, Client& client, Clock::duration timeout,
                                           bool& continued, const bool* stop = nullptr) {
  for (;;) {
    const bool nothingYet = conn.buffer.size() == 0;
    if (stop && *stop) co_return HeadResult{HeadRead::Failed, "the request could not be sent"};
    if (Error readError = co_await ReadHead(site, conn.buffer, timeout)) {
      co_return HeadResult{nothingYet ? HeadRead::NothingYet : HeadRead::Failed,
                           "no answer from the site: " + readError.Message()};
    }
    parser.emplace();
    parser->header_limit(kMaxPeerHead);
    parser->body_limit(boost::none);
    if (wanted.headRequest) parser->skip(true);
    auto [hec, hn] = co_await http::async_read_header(site, conn.buffer, *parser, kAwaitErrorAsValue);
    if (hec) co_return HeadResult{HeadRead::Failed, "the site's answer is not HTTP: " + hec.message()};
    unsigned status = parser->get().result_int();
    if (status < 100) {
      // The parser takes any three digits; "099" is no HTTP status and would be passed on as one.
      co_return HeadResult{HeadRead::Failed, "the site's answer is not HTTP: status " + std::to_string(status)};
    }
    if (status >= 200) co_return HeadResult{};
    if (status == 101) {
      if (wanted.upgrade) co_return HeadResult{};
      co_return HeadResult{HeadRead::Failed, "the site switched protocols, which the request did not ask for"};
    }
    if (status == 100 && wanted.toContinue && !continued) {
      continued = true;
      beast::get_lowest_layer(client).expires_after(timeout);
      auto [wec, wn] = co_await asio::async_write(client, asio::buffer(kContinue), kAwaitErrorAsValue);
      if (wec) co_return HeadResult{HeadRead::Failed, "the client went away: " + wec.message()};
    }
    // Other interim answers (103 Early Hints) are not the response.
  }
}

// The request and the site's answer side by side: the body goes on while the answer is awaited,
// so that an answer the site gives before the whole body (a refusal such as "413", or the "100
// Continue" a waiting client needs) reaches the client at once. A final answer that comes before
// the whole request stops the sending when the site will not read the rest (it refuses or closes)
// or the client will not send it (it still waits to be asked); a site that answers as it reads
// gets the whole body first. A client whose body breaks off stops the waiting.
struct SentAndAnswered {
  SendResult sent;
  HeadResult head;
  bool requestWhole = false;       // the whole request reached the site
  Clock::time_point sentAt{};      // when the sending ended
  Clock::time_point answeredAt{};  // when the waiting for the head ended
};

template <class Client, class Site>
asio::awaitable<SentAndAnswered> SendAndReadAnswer(Client& client, beast::flat_buffer& clientBuf,
                                                   http::request_parser<http::buffer_body>& parser, Site& site,
                                                   UpstreamConnection& conn,
                                                   std::optional<http::response_parser<http::buffer_body>>& answer,
                                                   AnswerWanted wanted, BodyCapture& body, Clock::duration timeout) {
  SentAndAnswered out;
  bool stopSending = false;
  bool stopReading = false;
  bool sending = true;
  // Both tasks run on the exchange's strand: the flags need no lock, and a task is always either
  // waiting in an operation that cancel() ends or about to look at its flag.
  auto send = [&]() -> asio::awaitable<void> {
    out.sent = co_await SendRequest(client, clientBuf, parser, site, body, timeout, &stopSending);
    sending = false;
    out.sentAt = Clock::now();
    out.requestWhole = out.sent.sent == Sent::Whole;
    // Without the head at the site, or with the client's body broken off, no answer is coming
    // that anyone could use. A body the site stopped taking may have a reason: its answer.
    if (out.sent.sent == Sent::NothingSent || out.sent.sent == Sent::ClientFailed) {
      stopReading = true;
      beast::get_lowest_layer(site).cancel();
    }
  };
  auto read = [&]() -> asio::awaitable<void> {
    bool continued = false;
    out.head = co_await ReadAnswerHead(site, conn, answer, wanted, client, timeout, continued, &stopReading);
    out.answeredAt = Clock::now();
    if (!sending || out.head.read != HeadRead::Ok) co_return;
    const bool siteStops = answer->get().result_int() >= 400 || !answer->keep_alive();
    const bool clientWaits = wanted.toContinue && !continued;
    if (siteStops || clientWaits) {
      stopSending = true;
      beast::get_lowest_layer(client).cancel();
      beast::get_lowest_layer(site).cancel();
    }
  };
  using namespace asio::experimental::awaitable_operators;
  co_await (send() && read());
  co_return out;
}

// After a switch of protocols: the bytes both ways as they come, each side's early bytes (read
// with the heads) first. The end of one side is passed on to the other as a half close where that
// side is plain TCP; otherwise, and on any failure, both sides end. A side that does not take
// what is written within the timeout ends both; a silent one may stay as long as it likes (TCP
// keep-alive finds a peer that is gone). count grows by the bytes that passed.
template <class From, class To>
asio::awaitable<void> PipeOneWay(From& from, beast::flat_buffer& early, To& to, std::uint64_t& count, bool& over,
                                 Clock::duration timeout) {
  auto write = [&](asio::const_buffer data) -> asio::awaitable<bool> {
    beast::get_lowest_layer(to).expires_after(timeout);
    auto [ec, n] = co_await asio::async_write(to, data, kAwaitErrorAsValue);
    count += n;
    co_return !ec;
  };
  bool ok = true;
  if (early.size() > 0) {
    ok = co_await write(early.data());
    early.consume(early.size());
  }
  std::vector<char> piece(kPiece);
  bool halfClosed = false;
  while (ok && !over) {
    beast::get_lowest_layer(from).expires_never();
    auto [ec, n] = co_await from.async_read_some(asio::buffer(piece), kAwaitErrorAsValue);
    if (n > 0) {
      const bool written = co_await write(asio::buffer(piece.data(), n));
      if (!written) break;
    }
    if (!ec) continue;
    if (ec == asio::error::eof && !over) {
      if constexpr (std::is_same_v<To, beast::tcp_stream>) {
        beast::error_code ignored;
        to.socket().shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
        halfClosed = true;
      }
    }
    break;
  }
  if (halfClosed) co_return;
  over = true;
  beast::get_lowest_layer(from).cancel();
  beast::get_lowest_layer(to).cancel();
}

// Both ways at once; returns the bytes that passed.
template <class Client, class Site>
asio::awaitable<std::uint64_t> RelaySwitched(Client& client, beast::flat_buffer& clientEarly, Site& site,
                                             beast::flat_buffer& siteEarly, Clock::duration timeout) {
  std::uint64_t count = 0;
  bool over = false;
  for (auto* socket : {&beast::get_lowest_layer(client).socket(), &beast::get_lowest_layer(site).socket()}) {
    beast::error_code ignored;
    socket->set_option(asio::socket_base::keep_alive(true), ignored);
  }
  using namespace asio::experimental::awaitable_operators;
  co_await (PipeOneWay(client, clientEarly, site, count, over, timeout) &&
            PipeOneWay(site, siteEarly, client, count, over, timeout));
  co_return count;
}

enum class Relayed { Whole, SiteFailed, ClientFailed };

// Writes the client's answer head and then the site's body as it arrives. (A failure on the
// client's side needs no message: nobody is left to read it.)
template <class Client, class Site>
asio::awaitable<Relayed> RelayAnswer(Site& site, beast::flat_buffer& siteBuf,
                                     http::response_parser<http::buffer_body>& parser, Client& client,
                                     http::response_header<> head, BodyCapture& body, Clock::duration timeout) {
  http::response<http::buffer_body> out{std::move(head)};
  beast::error_code ec;
  const Streamed streamed = co_await StreamMessage(site, siteBuf, parser, client, out, body, timeout, ec);
  switch (streamed) {
    case Streamed::Whole: break;
    case Streamed::ReadFailed: co_return Relayed::SiteFailed;
    case Streamed::HeadFailed:
    case Streamed::WriteFailed: co_return Relayed::ClientFailed;
  }
  co_return Relayed::Whole;
}

}  // namespace vostek::inspect::relay
