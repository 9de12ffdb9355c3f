#pragma once

namespace vostek::app {

// Quit: one last save of the data file (no push), bounded to about a second, then exit with
// status 0. Called by the tray's Quit and by SIGINT/SIGTERM.
[[noreturn]] void Quit();

// Routes SIGINT and SIGTERM to Quit.
void InstallQuitSignals();

}  // namespace vostek::app
