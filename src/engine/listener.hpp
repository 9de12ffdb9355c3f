// Port listeners: one listening socket per proxy port (IPv4 and IPv6), each accepted connection
// handed to its own session task.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vostek::engine {

// Starts the listener task of one port. localaddr is ":" followed by the port. Fails silently
// when the port cannot be opened; otherwise the listener lives as long as the process.
void HttpToSocks5(std::string localaddr, std::int64_t httpPort, std::int64_t socks5Port);

// The second half of the start-up load: one listener task per port of the start list.
void StartListeners(const std::vector<std::int64_t>& ports);

// One of our listeners holds the port.
bool ListensOn(std::int64_t port);

// The inspection proxy of a port is started by the listener once it is open; the inspection
// facility installs its starter here (inspection port, proxy port).
void SetInspectionStarter(std::function<void(std::int64_t, std::int64_t)> starter);

}  // namespace vostek::engine
