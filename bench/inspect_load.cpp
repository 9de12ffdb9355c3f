// Load tool for the inspection-port benchmark (bench/inspect_bench.sh): a small HTTPS site and a
// client that fetches from it through an HTTP proxy (CONNECT, then TLS), with kept or new
// connections, counting requests per second and timing single first responses.
//
//   inspect_load serve CERT KEY PORT ADDRESS...
//   inspect_load run PROXY_PORT URL_HOST SITE_PORT CONNECTIONS SECONDS keepalive|new
//   inspect_load first PROXY_PORT URL_HOST SITE_PORT      (one request on a new connection: ms)
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "util/await_error_as_value.hpp"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using vostek::kAwaitErrorAsValue;

namespace {

// ---- the site: answers every GET with a small JSON body, keeps connections alive ----

asio::awaitable<void> ServeOne(tcp::socket socket, ssl::context& ctx) {
  // As production servers do: no waiting on Nagle between the session tickets and the answer.
  socket.set_option(tcp::no_delay(true));
  beast::ssl_stream<beast::tcp_stream> s(std::move(socket), ctx);
  auto [hec] = co_await s.async_handshake(ssl::stream_base::server, kAwaitErrorAsValue);
  if (hec) co_return;
  beast::flat_buffer buf;
  for (;;) {
    http::request<http::string_body> req;
    auto [ec, n] = co_await http::async_read(s, buf, req, kAwaitErrorAsValue);
    if (ec) break;
    http::response<http::string_body> res{http::status::ok, req.version()};
    res.set(http::field::content_type, "application/json");
    res.body() = "{\"ok\":true,\"path\":\"" + std::string(req.target()) + "\"}";
    res.keep_alive(req.keep_alive());
    res.prepare_payload();
    auto [wec, wn] = co_await http::async_write(s, res, kAwaitErrorAsValue);
    if (wec || !req.keep_alive()) break;
  }
  boost::system::error_code ignored;
  beast::get_lowest_layer(s).socket().shutdown(tcp::socket::shutdown_both, ignored);
}

asio::awaitable<void> Accept(tcp::acceptor acceptor, ssl::context& ctx) {
  for (;;) {
    auto [ec, socket] = co_await acceptor.async_accept(kAwaitErrorAsValue);
    if (ec) continue;
    asio::co_spawn(acceptor.get_executor(), ServeOne(std::move(socket), ctx), asio::detached);
  }
}

int Serve(const std::string& cert, const std::string& key, unsigned short port, const std::vector<std::string>& addrs) {
  asio::io_context io;
  ssl::context ctx(ssl::context::tls_server);
  ctx.use_certificate_chain_file(cert);
  ctx.use_private_key_file(key, ssl::context::pem);
  for (const auto& a : addrs) {
    tcp::acceptor acceptor(io, {asio::ip::make_address(a), port});
    asio::co_spawn(io, Accept(std::move(acceptor), ctx), asio::detached);
  }
  std::cout << "serving" << std::endl;
  io.run();
  return 0;
}

// ---- the client ----

struct Target {
  unsigned short proxyPort;
  std::string host;
  std::string sitePort;
};

using Stream = beast::ssl_stream<beast::tcp_stream>;

asio::awaitable<std::unique_ptr<Stream>> Open(ssl::context& ctx, const Target& t) {
  auto ex = co_await asio::this_coro::executor;
  beast::tcp_stream tcpStream(ex);
  auto [cec] = co_await tcpStream.async_connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), t.proxyPort),
                                                kAwaitErrorAsValue);
  if (cec) co_return nullptr;
  tcpStream.socket().set_option(tcp::no_delay(true));
  std::string authority = t.host + ":" + t.sitePort;
  http::request<http::empty_body> connect{http::verb::connect, authority, 11};
  connect.set(http::field::host, authority);
  auto [wec, wn] = co_await http::async_write(tcpStream, connect, kAwaitErrorAsValue);
  if (wec) co_return nullptr;
  beast::flat_buffer buf;
  http::response_parser<http::empty_body> p;
  p.skip(true);
  auto [rec, rn] = co_await http::async_read_header(tcpStream, buf, p, kAwaitErrorAsValue);
  if (rec || p.get().result_int() != 200 || buf.size() != 0) co_return nullptr;
  auto s = std::make_unique<Stream>(std::move(tcpStream), ctx);
  SSL_set_tlsext_host_name(s->native_handle(), t.host.c_str());
  auto [hec] = co_await s->async_handshake(ssl::stream_base::client, kAwaitErrorAsValue);
  if (hec) co_return nullptr;
  co_return s;
}

asio::awaitable<bool> Fetch(Stream& s, beast::flat_buffer& buf, const Target& t, bool keepAlive) {
  http::request<http::empty_body> req{http::verb::get, "/json/bench", 11};
  req.set(http::field::host, t.host + ":" + t.sitePort);
  req.keep_alive(keepAlive);
  auto [wec, wn] = co_await http::async_write(s, req, kAwaitErrorAsValue);
  if (wec) co_return false;
  http::response<http::string_body> res;
  auto [rec, rn] = co_await http::async_read(s, buf, res, kAwaitErrorAsValue);
  co_return !rec && res.result_int() == 200;
}

struct Counters {
  std::atomic<long> ok{0}, failed{0};
};

asio::awaitable<void> Worker(ssl::context& ctx, Target t, bool keepAlive, Clock::time_point end, Counters& c) {
  std::unique_ptr<Stream> s;
  beast::flat_buffer buf;
  while (Clock::now() < end) {
    if (!s) {
      s = co_await Open(ctx, t);
      buf.clear();
      if (!s) {
        ++c.failed;
        continue;
      }
    }
    bool ok = co_await Fetch(*s, buf, t, keepAlive);
    ok ? ++c.ok : ++c.failed;
    if (!ok || !keepAlive) {
      boost::system::error_code ignored;
      beast::get_lowest_layer(*s).socket().close(ignored);
      s.reset();
    }
  }
}

int Run(const Target& t, int connections, int seconds, bool keepAlive) {
  asio::io_context io;
  ssl::context ctx(ssl::context::tls_client);
  ctx.set_verify_mode(ssl::verify_none);  // both proxies are measured alike; the client's checks are not the subject
  Counters c;
  auto start = Clock::now();
  auto end = start + std::chrono::seconds(seconds);
  for (int i = 0; i < connections; ++i) asio::co_spawn(io, Worker(ctx, t, keepAlive, end, c), asio::detached);
  io.run();
  double secs = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("%.1f req/s (%ld ok, %ld failed, %.1f s)\n", c.ok / secs, c.ok.load(), c.failed.load(), secs);
  return c.failed > c.ok / 100 ? 1 : 0;
}

int First(const Target& t) {
  asio::io_context io;
  ssl::context ctx(ssl::context::tls_client);
  ctx.set_verify_mode(ssl::verify_none);
  double ms = -1;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        auto start = Clock::now();
        auto s = co_await Open(ctx, t);
        beast::flat_buffer buf;
        if (s && co_await Fetch(*s, buf, t, false))
          ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      },
      asio::detached);
  io.run();
  std::printf("%.2f\n", ms);
  return ms < 0 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> a(argv + 1, argv + argc);
  try {
    if (a.size() >= 5 && a[0] == "serve")
      return Serve(a[1], a[2], static_cast<unsigned short>(std::stoi(a[3])), {a.begin() + 4, a.end()});
    if (a.size() == 7 && a[0] == "run")
      return Run({static_cast<unsigned short>(std::stoi(a[1])), a[2], a[3]}, std::stoi(a[4]), std::stoi(a[5]),
                 a[6] == "keepalive");
    if (a.size() == 4 && a[0] == "first") return First({static_cast<unsigned short>(std::stoi(a[1])), a[2], a[3]});
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 2;
  }
  std::fprintf(stderr,
               "usage: inspect_load serve CERT KEY PORT ADDR... | run PROXY HOST PORT CONNS SECS keepalive|new | first "
               "PROXY HOST PORT\n");
  return 2;
}
