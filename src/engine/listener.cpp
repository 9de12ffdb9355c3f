#include "engine/listener.hpp"

#include <boost/asio.hpp>
#include <map>
#include <memory>
#include <mutex>

#include "core/acceptor.hpp"
#include "core/runtime.hpp"
#include "config/port_store.hpp"
#include "engine/buffered_conn.hpp"
#include "engine/port_listener.hpp"
#include "engine/session.hpp"
#include "platform/socket_options.hpp"
#include "util/await_error_as_value.hpp"
#include "platform/console.hpp"

namespace vostek::engine {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

// Keep-alive idle time and probe period of the clients' connections, in seconds.
constexpr int kKeepAliveSeconds = 30;

// The open listeners, by port: a listener lives until its port is deleted, and a port number one
// of them holds counts as ours when new ports are numbered.
std::mutex openListenersMutex;
std::map<std::int64_t, std::shared_ptr<PortListener>> openListeners;

std::mutex starterMutex;
InspectionStarter inspectionStarter;

}  // namespace

bool ListensOn(std::int64_t port) {
  std::lock_guard lock(openListenersMutex);
  return openListeners.count(port) != 0;
}

std::vector<std::int64_t> ListeningPorts() {
  std::vector<std::int64_t> ports;
  std::lock_guard lock(openListenersMutex);
  ports.reserve(openListeners.size());
  for (const auto& [port, listener] : openListeners) ports.push_back(port);
  return ports;
}

void SetInspectionStarter(InspectionStarter starter) {
  std::lock_guard lock(starterMutex);
  inspectionStarter = std::move(starter);
}

namespace {

// A port number is checked free when it is chosen, yet the socket can still be refused a moment
// later (a closing connection of another program can hold the number for a while): the listener
// tries again before it gives up and says so.
constexpr int kListenAttempts = 30;
constexpr auto kListenRetryPause = std::chrono::milliseconds(200);

void ServePort(std::shared_ptr<PortListener> listener, std::int64_t inspectionPort, std::int64_t port) {
  platform::TuneListeningSocket(listener->acceptor, kKeepAliveSeconds);
  InspectionStarter starter;
  {
    std::lock_guard lock(starterMutex);
    starter = inspectionStarter;
  }
  if (starter) listener->closeInspection = starter(inspectionPort != 0 ? inspectionPort : port + 2000, port);
  // The loop shares the listener's ownership through its acceptor.
  std::shared_ptr<tcp::acceptor> acceptor(listener, &listener->acceptor);
  listener->closeProxy = core::StartAccepting(
      std::move(acceptor), core::OnlyClientsInScope([port](tcp::socket socket, const tcp::endpoint& peer) {
        StartSession(std::move(socket), peer, port);
      }));
  std::lock_guard lock(openListenersMutex);
  openListeners[port] = std::move(listener);
}

boost::system::error_code OpenPort(PortListener& listener, std::int64_t port) {
  return core::OpenListening(listener.acceptor, core::ListenScope::AllAddresses, static_cast<std::uint16_t>(port));
}

void ReportUnopened(std::int64_t port, const boost::system::error_code& ec) {
  console::Line("The proxy port " + std::to_string(port) + " cannot listen: " + ec.message());
}

asio::awaitable<void> RetryOpening(std::shared_ptr<PortListener> listener, std::int64_t inspectionPort,
                                   std::int64_t port) {
  asio::steady_timer pause(co_await asio::this_coro::executor);
  boost::system::error_code ec;
  for (int attempt = 1; attempt < kListenAttempts; ++attempt) {
    pause.expires_after(kListenRetryPause);
    co_await pause.async_wait(kAwaitErrorAsValue);
    ec = OpenPort(*listener, port);
    if (!ec) {
      ServePort(std::move(listener), inspectionPort, port);
      co_return;
    }
    if (ec != asio::error::address_in_use) break;
  }
  ReportUnopened(port, ec);
}

}  // namespace

void StartPortListener(std::int64_t inspectionPort, std::int64_t port) {
  if (port <= 0 || port > 65535) return;
  auto listener = std::make_shared<PortListener>(core::Io());
  const auto ec = OpenPort(*listener, port);
  if (!ec) return ServePort(std::move(listener), inspectionPort, port);
  if (ec != asio::error::address_in_use) return ReportUnopened(port, ec);
  asio::co_spawn(core::Io(), RetryOpening(std::move(listener), inspectionPort, port), asio::detached);
}

void StopPortListener(std::int64_t port) {
  std::shared_ptr<PortListener> listener;
  {
    std::lock_guard lock(openListenersMutex);
    auto it = openListeners.find(port);
    if (it == openListeners.end()) return;
    listener = std::move(it->second);
    openListeners.erase(it);
  }
  if (listener->closeProxy) listener->closeProxy();
  if (listener->closeInspection) listener->closeInspection();
}

void StartListeners(const std::vector<std::int64_t>& ports) {
  for (std::int64_t port : ports) {
    std::int64_t httpPort = config::Ports().Read([port](const config::PortState& state) -> std::int64_t {
      auto it = state.records.find(port);
      return it == state.records.end() ? 0 : it->second.HttpPort;
    });
    StartPortListener(httpPort, port);
  }
}

}  // namespace vostek::engine
