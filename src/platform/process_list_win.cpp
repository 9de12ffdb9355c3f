// The programs this manager started to keep running are known by their jobs (lasting_jobs_win);
// Windows gives no documented way to read another process's command line. Ending asks first:
// each top-level window of the process is sent WM_CLOSE, which lets a browser close its profile
// cleanly as SIGTERM does on Linux; what is still there after the grace period is terminated,
// with its whole job.
#include <windows.h>

#include <chrono>
#include <thread>

#include "platform/handle_win.hpp"
#include "platform/lasting_jobs_win.hpp"
#include "platform/process_list.hpp"
#include "platform/wide_text_win.hpp"

namespace vostek::platform {
namespace {

BOOL CALLBACK CloseWindowOf(HWND window, LPARAM pid) {
  DWORD owner = 0;
  ::GetWindowThreadProcessId(window, &owner);
  if (owner == static_cast<DWORD>(pid) && ::IsWindowVisible(window)) ::PostMessageW(window, WM_CLOSE, 0, 0);
  return TRUE;
}

bool Alive(int pid) {
  OwnedHandle process(::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid)));
  return process && ::WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT;
}

bool WaitGone(const std::vector<int>& pids, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  for (int pid : pids) {
    OwnedHandle process(::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid)));
    if (!process) continue;  // gone already
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0 || ::WaitForSingleObject(process.get(), static_cast<DWORD>(left.count())) != WAIT_OBJECT_0)
      return false;
  }
  return true;
}

}  // namespace

std::vector<int> FindProcessesWithArgument(const std::string& argument) {
  return LastingProcessesWithArgument(argument);
}

std::set<std::string> RunningArgumentsWithPrefix(const std::string& prefix) {
  return LastingArgumentsWithPrefix(prefix);
}

bool EndProcesses(const std::vector<int>& pids, const std::string& what, std::string& error, int graceMs) {
  if (pids.empty()) {
    error = "no process \"" + what + "\" found";
    return false;
  }
  for (int pid : pids) ::EnumWindows(CloseWindowOf, static_cast<LPARAM>(pid));
  std::string failed;
  if (!WaitGone(pids, std::chrono::milliseconds(graceMs))) {
    for (int pid : pids) {
      if (!Alive(pid) || EndLastingJobOf(pid)) continue;
      OwnedHandle process(::OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid)));
      if (!process || !::TerminateProcess(process.get(), 1)) {
        const DWORD code = ::GetLastError();
        if (Alive(pid)) failed = SystemErrorText(code);
      }
    }
    WaitGone(pids, std::chrono::seconds(3));
  }
  if (!failed.empty()) {
    error = "cannot end \"" + what + "\": " + failed;
    return false;
  }
  return true;
}

}  // namespace vostek::platform
