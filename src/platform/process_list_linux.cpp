#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/process_list.hpp"
#include "util/text.hpp"

namespace vostek::platform {
namespace {

// The executable of a process, without the " (deleted)" mark of a replaced file; empty when
// the process is not ours to read or has ended.
std::string ExeOf(int pid) {
  char buf[4096];
  std::string link = "/proc/" + std::to_string(pid) + "/exe";
  ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
  if (n <= 0) return {};
  std::string exe(buf, static_cast<size_t>(n));
  if (text::EndsWith(exe, " (deleted)")) exe.resize(exe.size() - 10);
  return exe;
}

template <typename Match>
std::vector<int> Scan(Match match) {
  std::vector<int> pids;
  DIR* d = ::opendir("/proc");
  if (!d) return pids;
  int self = ::getpid();
  while (dirent* e = ::readdir(d)) {
    std::int64_t pid = 0;
    if (!text::ParseInt(e->d_name, pid) || pid <= 0 || pid == self) continue;
    std::string exe = ExeOf(static_cast<int>(pid));
    if (!exe.empty() && match(exe)) pids.push_back(static_cast<int>(pid));
  }
  ::closedir(d);
  return pids;
}

bool Alive(int pid) {
  // A process that has ended but is not yet reaped no longer holds its executable.
  return !ExeOf(pid).empty();
}

}  // namespace

std::vector<int> FindProcessesByName(const std::string& name) {
  return Scan([&](const std::string& exe) {
    size_t slash = exe.find_last_of('/');
    return exe.substr(slash == std::string::npos ? 0 : slash + 1) == name;
  });
}

std::vector<int> FindProcessesByPath(const std::string& path) {
  return Scan([&](const std::string& exe) { return exe == path; });
}

bool IsProcessRunning(const std::string& name) { return !FindProcessesByName(name).empty(); }

bool KillProcesses(const std::vector<int>& pids, const std::string& what, std::string& error) {
  if (pids.empty()) {
    error = "no process \"" + what + "\" found";
    return false;
  }
  std::string failed;
  for (int pid : pids) {
    if (::kill(pid, SIGKILL) != 0 && errno != ESRCH) failed = std::strerror(errno);
  }
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  for (int pid : pids) {
    while (Alive(pid) && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  if (!failed.empty()) {
    error = "cannot end \"" + what + "\": " + failed;
    return false;
  }
  return true;
}

}  // namespace vostek::platform

namespace vostek::platform {

std::set<std::string> RunningExecutableNames() {
  std::set<std::string> names;
  Scan([&](const std::string& exe) {
    size_t slash = exe.find_last_of('/');
    names.insert(exe.substr(slash == std::string::npos ? 0 : slash + 1));
    return false;
  });
  return names;
}

}  // namespace vostek::platform
