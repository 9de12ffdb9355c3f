// Port listeners: one listening socket per proxy port (IPv4 and IPv6), each accepted connection
// handed to its own session task.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

namespace vostek::engine {

// Starts the listener task of one proxy port and, through the installed starter, its inspection
// proxy (on inspectionPort, or port + 2000 when that is 0). Fails silently when the port cannot be
// opened; otherwise the listener lives as long as the process.
void StartPortListener(std::int64_t inspectionPort, std::int64_t port);

// The second half of the start-up load: one listener task per port of the start list.
void StartListeners(const std::vector<std::int64_t>& ports);

// One of our listeners holds the port.
bool ListensOn(std::int64_t port);

// The inspection proxy of a port is started by the listener once it is open; the inspection
// facility installs its starter here (inspection port, proxy port).
void SetInspectionStarter(std::function<void(std::int64_t, std::int64_t)> starter);

}  // namespace vostek::engine
