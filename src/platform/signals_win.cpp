// Windows sends no signals: the console's events play their part. Ctrl+C is SIGINT; Ctrl+Break,
// closing the console window, logging off and shutting down are SIGTERM. Both reach the
// program's signal_set through the C runtime's raise().
#include "platform/signals.hpp"

#include <windows.h>

#include <csignal>

namespace vostek::platform {
namespace {

BOOL WINAPI OnConsoleEvent(DWORD event) {
  std::raise(event == CTRL_C_EVENT ? SIGINT : SIGTERM);
  // After a close, log-off or shutdown event returns, the system ends the process at once; the
  // quit that was started saves and exits on its own well within the seconds it allows.
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) ::Sleep(5000);
  return TRUE;
}

}  // namespace

// No write ends the process on Windows: a write to a closed connection fails with an error.
void IgnoreBrokenPipes() {}

void RouteStopRequests() { ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

}  // namespace vostek::platform
