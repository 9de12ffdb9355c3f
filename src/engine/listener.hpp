// Port listeners: one listening socket per proxy port (IPv4 and IPv6), each accepted connection
// handed to its own session task.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

namespace vostek::engine {

// Starts the listener task of one proxy port and, through the installed starter, its inspection
// proxy (on inspectionPort, or port + 2000 when that is 0). Fails silently when the port cannot be
// opened; otherwise the listener lives until the port is deleted (a closed port keeps it).
void StartPortListener(std::int64_t inspectionPort, std::int64_t port);

// Closes the listening sockets of a deleted port, its proxy's and its inspection proxy's, so that
// they hold no descriptors and the numbers are free again; its sessions carry on to their end.
void StopPortListener(std::int64_t port);

// The second half of the start-up load: one listener task per port of the start list.
void StartListeners(const std::vector<std::int64_t>& ports);

// One of our listeners holds the port.
bool ListensOn(std::int64_t port);

// The ports our listeners hold, in ascending order.
std::vector<std::int64_t> ListeningPorts();

// The inspection proxy of a port is started by the listener once it is open; the inspection
// facility installs its starter here (inspection port, proxy port). The starter returns what
// closes the inspection proxy's socket (empty when it could not open).
using InspectionStarter = std::function<std::function<void()>(std::int64_t, std::int64_t)>;
void SetInspectionStarter(InspectionStarter starter);

}  // namespace vostek::engine
