// The monitoring WebSocket: a small HTTP server of its own whose one path, "/monitoring",
// upgrades the interface's monitoring page to a WebSocket that receives the use log as it grows.
#pragma once
#include <cstdint>
#include <string>

namespace vostek::monitor {

// Listens on the loopback address at the port and serves on the worker pool until the process
// ends. False, with the reason, when the port cannot be opened.
bool StartMonitorServer(std::int64_t port, std::string& error);

// The start-up step: the server on the settings' monitoring port. When the port cannot be
// opened, "ListenAndServe:" and the reason go to the console log and the process ends with
// status 1.
void StartMonitorServerOrExit();

}  // namespace vostek::monitor
