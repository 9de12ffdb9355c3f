#include "core/acceptor.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <mutex>
#include <string>

#include "core/client_scope.hpp"
#include "util/await_error_as_value.hpp"
#include "platform/console.hpp"
#include "platform/socket_options.hpp"

namespace vostek::core {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {

// How long a failed accept waits before the next: out of descriptors, the open connections get a
// moment to end instead of the loop spinning on the same failure.
constexpr auto kPauseAfterFailure = std::chrono::milliseconds(50);

error_code Listen(tcp::acceptor& acceptor, const tcp::endpoint& endpoint) {
  error_code ec, ignored;
  acceptor.close(ignored);
  acceptor.open(endpoint.protocol(), ec);
  if (ec) return ec;
  // Without it an IPv6 socket would leave the IPv4 clients out; then IPv4 alone is better.
  if (endpoint.protocol() == tcp::v6()) acceptor.set_option(asio::ip::v6_only(false), ec);
  if (!ec) platform::ClaimListeningPort(acceptor, ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) acceptor.close(ignored);
  return ec;
}

asio::awaitable<void> AcceptLoop(std::shared_ptr<tcp::acceptor> acceptor, ConnectionHandler onAccepted,
                                 ConnectionExecutor where) {
  asio::steady_timer pause(acceptor->get_executor());
  error_code lastLogged;
  for (;;) {
    auto executor = where == ConnectionExecutor::OwnStrand
                        ? asio::any_io_executor(asio::make_strand(acceptor->get_executor()))
                        : acceptor->get_executor();
    tcp::endpoint peer;
    auto [ec, socket] = co_await acceptor->async_accept(executor, peer, kAwaitErrorAsValue);
    if (!ec) {
      lastLogged = {};
      onAccepted(std::move(socket), peer);
      continue;
    }
    // Closed: aborted while waiting, or closed between two accepts.
    if (ec == asio::error::operation_aborted || !acceptor->is_open()) co_return;
    if (ec != lastLogged) {
      error_code ignored;
      const auto port = acceptor->local_endpoint(ignored).port();
      console::Line("accept on port " + std::to_string(port) + ": " + ec.message());
      lastLogged = ec;
    }
    pause.expires_after(kPauseAfterFailure);
    co_await pause.async_wait(kAwaitErrorAsValue);
  }
}

// The last address refused, so that a client that keeps trying fills no console.
std::mutex refusedMutex;
std::string lastRefused;

void SayRefused(const tcp::endpoint& local, const asio::ip::address& client) {
  const std::string who = client.to_string();
  {
    std::lock_guard lock(refusedMutex);
    if (who == lastRefused) return;
    lastRefused = who;
  }
  console::Line("port " + std::to_string(local.port()) + " refused a client from " + who +
                ": the ports accept clients from this computer only (General settings, Accept clients from)");
}

}  // namespace

ConnectionHandler OnlyClientsInScope(ConnectionHandler onAccepted) {
  return [next = std::move(onAccepted)](tcp::socket socket, const tcp::endpoint& peer) {
    if (CurrentClientScope() != ClientScope::LocalNetwork && !IsThisComputer(peer.address())) {
      // A program of this computer that dials one of its other addresses (the one the ports
      // table shows) comes from that same address.
      error_code ec;
      const tcp::endpoint local = socket.local_endpoint(ec);
      if (ec) return;  // gone already
      if (peer.address() != local.address()) {
        socket.close(ec);
        SayRefused(local, peer.address());
        return;
      }
    }
    next(std::move(socket), peer);
  };
}

error_code OpenListening(tcp::acceptor& acceptor, ListenScope scope, std::uint16_t port) {
  if (scope == ListenScope::Loopback) return Listen(acceptor, {asio::ip::address_v4::loopback(), port});
  error_code ec = Listen(acceptor, {asio::ip::address_v6::any(), port});
  // Held by another program or forbidden: IPv4 would fail the same way. Other failures mean a
  // system without IPv6.
  if (!ec || ec == asio::error::address_in_use || ec == asio::error::access_denied) return ec;
  return Listen(acceptor, {asio::ip::address_v4::any(), port});
}

CloseListening StartAccepting(std::shared_ptr<tcp::acceptor> acceptor, ConnectionHandler onAccepted,
                              ConnectionExecutor where) {
  auto loop = asio::make_strand(acceptor->get_executor());
  asio::co_spawn(loop, AcceptLoop(acceptor, std::move(onAccepted), where), asio::detached);
  return [loop, acceptor] {
    asio::post(loop, [acceptor] {
      error_code ignored;
      acceptor->close(ignored);
    });
  };
}

}  // namespace vostek::core
