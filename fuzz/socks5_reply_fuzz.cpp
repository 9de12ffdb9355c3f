// The SOCKS5 dialer on arbitrary answers of the account's upstream server, over a real loopback
// connection: the method choice, the login status and the connect reply with its bound address.
// The dial succeeds exactly when the answers are a well-formed acceptance, and ends with an
// error, never a hang, when the server says too little or closes.
// Input: the first byte picks the login (odd: user name and password), the rest is what the
// server sends, all at once, before it stops sending.
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "engine/socks5_client.hpp"
#include "util/await_error_as_value.hpp"

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using namespace vostek::engine;
using vostek::kAwaitErrorAsValue;

namespace {

// A plain reading of what the dialer should accept.
bool WellFormed(std::string_view r, bool withLogin) {
  auto at = [&r](std::size_t i) { return static_cast<unsigned char>(r[i]); };
  std::size_t i = 2;
  if (r.size() < 2 || at(0) != 5) return false;
  if (at(1) == 2) {
    if (!withLogin || r.size() < i + 2 || at(i + 1) != 0) return false;
    i += 2;
  } else if (at(1) != 0) {
    return false;
  }
  if (r.size() < i + 5 || at(i) != 5 || at(i + 1) != 0) return false;
  std::size_t rest;
  switch (at(i + 3)) {
    case 1: rest = 5; break;
    case 4: rest = 17; break;
    case 3: rest = at(i + 4) + 2u; break;
    default: return false;
  }
  return r.size() >= i + 5 + rest;
}

// Sends the answer, stops sending, and takes what the dialer sends until it closes.
asio::awaitable<void> Serve(tcp::acceptor& acceptor, std::string answer) {
  auto [aec, peer] = co_await acceptor.async_accept(kAwaitErrorAsValue);
  if (aec) co_return;
  co_await asio::async_write(peer, asio::buffer(answer), kAwaitErrorAsValue);
  boost::system::error_code ignored;
  peer.shutdown(tcp::socket::shutdown_send, ignored);
  char sink[512];
  for (;;) {
    auto [ec, n] = co_await peer.async_read_some(asio::buffer(sink), kAwaitErrorAsValue);
    if (ec) break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool withLogin = data[0] & 1;
  std::string answer(reinterpret_cast<const char*>(data) + 1, size - 1);

  asio::io_context io;
  tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  Socks5Dialer dialer;
  std::string server = "127.0.0.1:" + std::to_string(acceptor.local_endpoint().port());
  if (dialer.Setup(server, withLogin ? "user" : "", withLogin ? "secret" : "")) std::abort();

  tcp::socket socket(io);
  vostek::Error error = "not finished";
  asio::co_spawn(io, Serve(acceptor, answer), [](std::exception_ptr e) {
    if (e) std::rethrow_exception(e);
  });
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        error = co_await dialer.Dial("example.com:443", socket);
        socket.close();  // lets the server's read end
      },
      [](std::exception_ptr e) {
        if (e) std::rethrow_exception(e);
      });
  io.run();
  if (error == "not finished" || error.Failed() == WellFormed(answer, withLogin)) std::abort();
  return 0;
}
