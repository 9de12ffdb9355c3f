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
#include "util/console.hpp"

namespace vostek::engine {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

// Keep-alive idle time and probe period of the clients' connections, in seconds.
constexpr int kKeepAliveSeconds = 30;

// The open listeners, by port: a listener lives as long as the process, and a port number one of
// them holds counts as ours when new ports are numbered.
std::mutex openListenersMutex;
std::map<std::int64_t, std::shared_ptr<PortListener>> openListeners;

std::mutex starterMutex;
std::function<void(std::int64_t, std::int64_t)> inspectionStarter;

}  // namespace

bool ListensOn(std::int64_t port) {
  std::lock_guard lock(openListenersMutex);
  return openListeners.count(port) != 0;
}

void SetInspectionStarter(std::function<void(std::int64_t, std::int64_t)> starter) {
  std::lock_guard lock(starterMutex);
  inspectionStarter = std::move(starter);
}

void StartPortListener(std::int64_t inspectionPort, std::int64_t port) {
  if (port <= 0 || port > 65535) return;
  auto listener = std::make_shared<PortListener>(core::Io());
  if (auto ec =
          core::OpenListening(listener->acceptor, core::ListenScope::AllAddresses, static_cast<std::uint16_t>(port))) {
    // The port was free when it was chosen; whoever took it since, the user must learn that this
    // port carries nothing, as the inspection port already says.
    console::Line("Failed to start proxy: listen tcp :" + std::to_string(port) + ": bind: " + ec.message());
    return;
  }
  TuneListeningSocket(listener->acceptor.native_handle(), kKeepAliveSeconds);
  {
    std::lock_guard lock(openListenersMutex);
    openListeners[port] = listener;
  }
  std::function<void(std::int64_t, std::int64_t)> starter;
  {
    std::lock_guard lock(starterMutex);
    starter = inspectionStarter;
  }
  if (starter) starter(inspectionPort != 0 ? inspectionPort : port + 2000, port);
  // The loop shares the listener's ownership through its acceptor.
  std::shared_ptr<tcp::acceptor> acceptor(listener, &listener->acceptor);
  core::StartAccepting(std::move(acceptor), [port](tcp::socket socket) { StartSession(std::move(socket), port); });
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
