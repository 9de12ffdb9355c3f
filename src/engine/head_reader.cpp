#include "engine/head_reader.hpp"

#include <boost/asio/error.hpp>

#include "engine/buffered_conn.hpp"
#include "engine/http_message.hpp"

namespace vostek::engine {

namespace asio = boost::asio;

asio::awaitable<HeadRead> ReadWholeHead(BufferedConn& conn) {
  HeadRead r;
  for (;;) {
    std::string_view have = conn.Peek(conn.Buffered());
    std::size_t blank = 0;
    while (blank < have.size() && (have[blank] == '\r' || have[blank] == '\n')) ++blank;
    if (blank > 0) {
      conn.Consume(blank);
      have = conn.Peek(conn.Buffered());
    }
    if (std::size_t end = HeadEnd(have); end != std::string_view::npos) {
      r.head.assign(have.substr(0, end));
      conn.Consume(end);
      co_return r;
    }
    auto ec = co_await conn.ReadMore(kMaxHeadBytes);
    if (!ec) continue;
    if (ec == asio::error::message_size)
      r.error = "the head is larger than " + std::to_string(kMaxHeadBytes) + " bytes";
    else if (conn.Buffered() == 0) r.nothing = true;
    if (!r.error && ec == asio::error::eof)
      r.error = r.nothing ? "the connection ended before a head" : "the connection ended inside the head";
    if (!r.error) r.error = ec.message();
    co_return r;
  }
}

}  // namespace vostek::engine
