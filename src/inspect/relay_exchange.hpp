// The bodies of an inspection port's exchange stream through in pieces: the request body from the
// client to the site as it arrives, the answer's body from the site to the client likewise. Memory
// per exchange stays at one piece per direction plus what the capture keeps, whatever the size of
// the bodies. Only the inspection proxy includes this header; the streams are beast::tcp_stream or
// a TLS stream over one, on either side.
#pragma once
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/stream_traits.hpp>
#include <boost/beast/http.hpp>
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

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
template <bool isRequest, class From, class To>
asio::awaitable<Streamed> StreamMessage(From& from, beast::flat_buffer& fromBuf,
                                        http::parser<isRequest, http::buffer_body>& parser, To& to,
                                        http::message<isRequest, http::buffer_body>& out, BodyCapture& body,
                                        Clock::duration timeout, beast::error_code& ec) {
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
// client.
template <class Client, class Site>
asio::awaitable<SendResult> SendRequest(Client& client, beast::flat_buffer& clientBuf,
                                        http::request_parser<http::buffer_body>& parser, Site& site, BodyCapture& body,
                                        Clock::duration timeout) {
  beast::error_code ec;
  const Streamed streamed = co_await StreamMessage(client, clientBuf, parser, site, parser.get(), body, timeout, ec);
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

// Reads the answer's head (past interim 1xx answers) into the parser, which is made anew for each.
template <class Site>
asio::awaitable<HeadResult> ReadAnswerHead(Site& site, UpstreamConnection& conn,
                                           std::optional<http::response_parser<http::buffer_body>>& parser,
                                           bool headRequest, Clock::duration timeout) {
  for (;;) {
    const bool nothingYet = conn.buffer.size() == 0;
    if (Error readError = co_await ReadHead(site, conn.buffer, timeout)) {
      co_return HeadResult{nothingYet ? HeadRead::NothingYet : HeadRead::Failed,
                           "no answer from the site: " + readError.Message()};
    }
    parser.emplace();
    parser->header_limit(kMaxPeerHead);
    parser->body_limit(boost::none);
    if (headRequest) parser->skip(true);
    auto [hec, hn] = co_await http::async_read_header(site, conn.buffer, *parser, kAwaitErrorAsValue);
    if (hec) co_return HeadResult{HeadRead::Failed, "the site's answer is not HTTP: " + hec.message()};
    unsigned status = parser->get().result_int();
    if (status < 100) {
      // The parser takes any three digits; "099" is no HTTP status and would be passed on as one.
      co_return HeadResult{HeadRead::Failed, "the site's answer is not HTTP: status " + std::to_string(status)};
    }
    if (status >= 200) co_return HeadResult{};
    if (status == 101)
      co_return HeadResult{HeadRead::Failed, "the site switched protocols, which the inspection port does not relay"};
    // Interim answers (100 Continue, 103 Early Hints) are not the response.
  }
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
