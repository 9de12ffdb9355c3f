// Reading an HTTP head leniently: some peers (the proxy port's own refusal text among them) end
// their lines with a bare line feed, which the strict HTTP parser rejects.
#pragma once
#include <boost/asio/awaitable.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/stream_traits.hpp>
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "util/await_error_as_value.hpp"
#include "util/error.hpp"

namespace vostek::inspect {

// Position just after the empty line that ends the head ("\r\n\r\n", "\n\n" or "\n\r\n"), or
// npos while the head is incomplete. Leading empty lines are not part of the head.
std::size_t FindHeadEnd(std::string_view data);

// The head with every bare line feed turned into CR LF.
std::string NormalizeLineEnds(std::string_view head);

// The status code of a status line such as "HTTP/1.1 200 Connection established"; 0 when the
// line is not one.
int StatusOfLine(std::string_view head);

// Readies the start of a peer's answer for the strict parser: drops the empty lines before it and,
// once the buffer holds the whole head, turns the head's bare line feeds into CR LF (what follows
// the head is left as it came). True when the whole head is in hand.
bool TidyHead(boost::beast::flat_buffer& buf);

inline constexpr std::size_t kMaxPeerHead = 64 * 1024;

// Reads from a peer (a beast::tcp_stream, or a TLS stream over one) until the buffer holds a whole
// head, tidied for the strict parser; each read may wait for the given time. The error tells why
// when the peer closed, failed or sent a head larger than 64 KB first.
template <class Stream>
boost::asio::awaitable<Error> ReadHead(Stream& s, boost::beast::flat_buffer& buf,
                                       std::chrono::steady_clock::duration timeout) {
  for (;;) {
    if (TidyHead(buf)) co_return Error{};
    if (buf.size() > kMaxPeerHead) co_return "the answer's head is larger than 64 KB";
    boost::beast::get_lowest_layer(s).expires_after(timeout);
    auto [ec, n] = co_await s.async_read_some(buf.prepare(16 * 1024), kAwaitErrorAsValue);
    if (ec) {
      if (ec == boost::asio::error::eof || ec == boost::asio::ssl::error::stream_truncated)
        co_return "the connection was closed";
      co_return ec.message();
    }
    buf.commit(n);
  }
}

}  // namespace vostek::inspect
