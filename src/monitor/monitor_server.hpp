// The monitoring WebSocket: a small HTTP server of its own whose one path, "/monitoring",
// upgrades the interface's monitoring page to a WebSocket that receives the use log as it grows.
#pragma once
#include <cstdint>

#include "util/error.hpp"

namespace vostek::monitor {

// Listens on the loopback address at the port and serves on the worker pool until the process
// ends. Only the monitoring page of the management web service at apiPort (or a client that
// sends no Origin) may connect. The error says why the port cannot be opened.
Error StartMonitorServer(std::int64_t port, std::int64_t apiPort);

}  // namespace vostek::monitor
