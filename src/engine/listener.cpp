#include "engine/listener.hpp"

#include <boost/asio.hpp>

#include "core/runtime.hpp"
#include "config/stores.hpp"
#include "engine/buffered_conn.hpp"
#include "engine/port_listener.hpp"
#include "engine/session.hpp"
#include "util/console.hpp"

namespace vostek::engine {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

// Keep-alive idle time and probe period of the clients' connections, in seconds.
constexpr int kKeepAliveSeconds = 30;

std::mutex starterMutex;
std::function<void(std::int64_t, std::int64_t)> inspectionStarter;

// Listens on all addresses: a dual-stack IPv6 socket where the system has IPv6, else IPv4.
bool OpenAcceptor(tcp::acceptor& acceptor, std::uint16_t port) {
  boost::system::error_code ec;
  for (auto protocol : {tcp::v6(), tcp::v4()}) {
    acceptor.close(ec);
    acceptor.open(protocol, ec);
    if (ec) continue;
    if (protocol == tcp::v6()) acceptor.set_option(asio::ip::v6_only(false), ec);
    acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    auto any = protocol == tcp::v6() ? asio::ip::address(asio::ip::address_v6::any())
                                     : asio::ip::address(asio::ip::address_v4::any());
    acceptor.bind({any, port}, ec);
    if (ec) {
      // The port is held by someone else: IPv4 would fail the same way.
      if (ec == asio::error::address_in_use || ec == asio::error::access_denied) return false;
      continue;
    }
    acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) continue;
    TuneListeningSocket(acceptor.native_handle(), kKeepAliveSeconds);
    return true;
  }
  return false;
}

asio::awaitable<void> AcceptLoop(std::shared_ptr<PortListener> listener, std::int64_t port) {
  for (;;) {
    auto [ec, socket] = co_await listener->acceptor.async_accept(asio::as_tuple(asio::use_awaitable));
    if (ec) {
      if (ec == asio::error::operation_aborted) co_return;
      console::Line(ec.message());
      // Out of descriptors: give the sessions a moment to end instead of spinning.
      if (ec == asio::error::no_descriptors) {
        asio::steady_timer pause(listener->acceptor.get_executor(), std::chrono::milliseconds(50));
        co_await pause.async_wait(asio::as_tuple(asio::use_awaitable));
      }
      continue;
    }
    StartSession(std::move(socket), port);
  }
}

}  // namespace

void SetInspectionStarter(std::function<void(std::int64_t, std::int64_t)> starter) {
  std::lock_guard lock(starterMutex);
  inspectionStarter = std::move(starter);
}

void HttpToSocks5([[maybe_unused]] std::string localaddr, std::int64_t httpPort, std::int64_t socks5Port) {
  if (socks5Port <= 0 || socks5Port > 65535) return;
  auto listener = std::make_shared<PortListener>(core::Io());
  if (!OpenAcceptor(listener->acceptor, static_cast<std::uint16_t>(socks5Port))) return;
  {
    std::lock_guard lock(config::SessionPortTcpMutex);
    config::SessionPortTcpMap[socks5Port] = listener;
  }
  std::function<void(std::int64_t, std::int64_t)> starter;
  {
    std::lock_guard lock(starterMutex);
    starter = inspectionStarter;
  }
  if (starter) starter(httpPort != 0 ? httpPort : socks5Port + 2000, socks5Port);
  asio::co_spawn(listener->acceptor.get_executor(), AcceptLoop(listener, socks5Port), asio::detached);
}

void StartListeners(const std::vector<std::int64_t>& ports) {
  for (std::int64_t port : ports) {
    std::int64_t httpPort = 0;
    {
      std::lock_guard lock(config::ConfigMutex);
      if (auto it = config::ListsProxyMap.find(port); it != config::ListsProxyMap.end()) httpPort = it->second.HttpPort;
    }
    HttpToSocks5(":" + std::to_string(port), httpPort, port);
  }
}

}  // namespace vostek::engine
