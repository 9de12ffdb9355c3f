// A proxy port's reading of a client's first bytes from a real socket, in the session's order: the
// buffered first chunk, then the SOCKS5 greeting and request (ReadSocks5Request) or the HTTP-proxy heads
// (ReadWholeHead, one after another), then the rest as the relay reads it.
// Input: pieces cut at "\xff\xfe"; each piece reaches the socket only once the reader has taken
// everything before it, as separate packets of a slow client do; then the client closes.
// What the readers hand on is the client's bytes in order, none lost or repeated, and a decoded
// request is what the pure decoder makes of the bytes that were read for it.
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine/buffered_conn.hpp"
#include "engine/head_reader.hpp"
#include "engine/http_head.hpp"
#include "engine/http_message.hpp"
#include "engine/http_request.hpp"
#include "engine/socks5_messages.hpp"

namespace asio = boost::asio;
using namespace vostek::engine;

namespace {

// The session's read sizes.
constexpr std::size_t kClientBuffer = 4096;
constexpr std::size_t kFirstChunk = 2048;

struct Client {
  int fd;
  std::vector<std::string_view> pieces;
  std::size_t next = 0;
};

// Writes the next piece once the reader's side holds nothing unread; closes after the last.
void Feed(asio::io_context& io, int readerFd, Client& c) {
  int pending = 0;
  if (::ioctl(readerFd, FIONREAD, &pending) != 0) std::abort();
  if (pending == 0) {
    if (c.next == c.pieces.size()) {
      ::shutdown(c.fd, SHUT_WR);
      return;
    }
    std::string_view p = c.pieces[c.next++];
    if (!p.empty() && ::write(c.fd, p.data(), p.size()) != static_cast<ssize_t>(p.size())) std::abort();
  }
  asio::post(io, [&io, readerFd, &c] { Feed(io, readerFd, c); });
}

asio::awaitable<void> Read(BufferedConn& conn, int readerFd, std::string_view sent) {
  std::string got;  // every byte the readers handed on, in order
  co_await conn.Fill();
  std::string first(conn.Peek(std::min(conn.Buffered(), kFirstChunk)));
  if (sent.substr(0, first.size()) != first) std::abort();
  if (IsSocks5Greeting(first)) {
    // The greeting whole, then the request whole: never a byte of what follows.
    char greeting[2 + 255];
    if (co_await conn.ReadExactly(greeting, 2)) co_return;
    got.append(greeting, 2);
    const unsigned methods = static_cast<unsigned char>(greeting[1]);
    if (co_await conn.ReadExactly(greeting + 2, methods)) co_return;
    got.append(greeting + 2, methods);
    Request req;
    vostek::Error err = co_await ReadSocks5Request(conn, req);
    if (!err) {
      Request again;
      if (DecodeRequest(req.bytes, again) || again.dstAddr != req.dstAddr || again.cmd != req.cmd) std::abort();
      got += req.bytes;
    } else {
      co_return;  // a refused or broken request: the session ends here
    }
  } else if (IsHTTP(first)) {
    // Heads one after another, as a kept connection brings them; each is whole and no longer.
    for (;;) {
      HeadRead head = co_await ReadWholeHead(conn);
      if (head.error) co_return;
      if (HeadEnd(head.head) != head.head.size() || head.head.size() > kMaxHeadBytes) std::abort();
      // Only line breaks before a head are skipped.
      std::size_t at = got.size();
      while (at < sent.size() && (sent[at] == '\r' || sent[at] == '\n')) ++at;
      if (sent.substr(at, head.head.size()) != head.head) std::abort();
      got.append(sent.substr(got.size(), at - got.size()));
      got += head.head;
      Framing framing;
      if (RequestFraming(head.head, framing) || framing.body != BodyKind::None) break;
      if (sent.substr(got.size()).find("\r\n\r\n") == std::string_view::npos) break;
    }
  }
  // The relay's reads, with the buffer given back once drained. A read after the end of the
  // stream has been seen waits for the next event of the socket (Asio's reactor), so the end is
  // looked for first; the relay never reads past an end it has seen.
  conn.ReleaseBufferWhenDrained();
  char chunk[512];
  for (;;) {
    char peek;
    if (conn.Buffered() == 0 && ::recv(readerFd, &peek, 1, MSG_PEEK | MSG_DONTWAIT) == 0) break;
    auto [ec, n] = co_await conn.ReadSome(chunk, sizeof chunk);
    got.append(chunk, n);
    if (ec) break;
  }
  if (got != sent) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  Client client;
  std::string sent;
  for (std::string_view rest = in;;) {
    size_t cut = rest.find("\xff\xfe");
    client.pieces.push_back(rest.substr(0, cut));
    sent += client.pieces.back();
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 2);
  }
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) std::abort();
  client.fd = fds[1];
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  socket.assign(asio::ip::tcp::v4(), fds[0]);
  BufferedConn conn(std::move(socket), kClientBuffer);
  Feed(io, fds[0], client);
  bool done = false;
  asio::co_spawn(io, Read(conn, fds[0], sent), [&](std::exception_ptr e) {
    if (e) std::rethrow_exception(e);
    done = true;
  });
  // Once the reader is done the feeder has nothing left to wait for.
  while (!done && io.run_one() > 0) {
  }
  conn.Close();
  ::close(fds[1]);
  return 0;
}
