#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/process_list.hpp"
#include "util/text.hpp"

namespace vostek::platform {
namespace {

// The arguments of one of this user's processes; empty when it is another user's, has ended,
// or is a kernel thread.
std::vector<std::string> ArgumentsOf(int pid) {
  std::string dir = "/proc/" + std::to_string(pid);
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0 || st.st_uid != ::geteuid()) return {};
  std::ifstream in(dir + "/cmdline", std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  std::string raw = all.str();
  std::vector<std::string> args;
  size_t start = 0;
  while (start < raw.size()) {
    size_t end = raw.find('\0', start);
    if (end == std::string::npos) end = raw.size();
    args.emplace_back(raw, start, end - start);
    start = end + 1;
  }
  return args;
}

// Calls visit(pid, arguments) for each of this user's processes other than this one.
template <typename Visit>
void Scan(Visit visit) {
  DIR* d = ::opendir("/proc");
  if (!d) return;
  int self = ::getpid();
  while (dirent* e = ::readdir(d)) {
    std::int64_t pid = 0;
    if (!text::ParseInt(e->d_name, pid) || pid <= 0 || pid == self) continue;
    std::vector<std::string> args = ArgumentsOf(static_cast<int>(pid));
    if (!args.empty()) visit(static_cast<int>(pid), args);
  }
  ::closedir(d);
}

// Gone, or ended and waiting to be reaped (a zombie keeps no command line).
bool Alive(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return false;
  size_t paren = line.rfind(')');
  return paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] != 'Z' && line[paren + 2] != 'X';
}

bool WaitGone(const std::vector<int>& pids, std::chrono::milliseconds limit) {
  auto until = std::chrono::steady_clock::now() + limit;
  for (int pid : pids) {
    while (Alive(pid)) {
      if (std::chrono::steady_clock::now() >= until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  return true;
}

}  // namespace

std::vector<int> FindProcessesWithArgument(const std::string& argument) {
  std::vector<int> pids;
  Scan([&](int pid, const std::vector<std::string>& args) {
    for (const auto& a : args) {
      if (a == argument) {
        pids.push_back(pid);
        return;
      }
    }
  });
  return pids;
}

std::set<std::string> RunningArgumentsWithPrefix(const std::string& prefix) {
  std::set<std::string> found;
  Scan([&](int, const std::vector<std::string>& args) {
    for (const auto& a : args) {
      if (text::StartsWith(a, prefix)) found.insert(a);
    }
  });
  return found;
}

bool EndProcesses(const std::vector<int>& pids, const std::string& what, std::string& error, int graceMs) {
  if (pids.empty()) {
    error = "no process \"" + what + "\" found";
    return false;
  }
  std::string failed;
  for (int pid : pids) {
    if (::kill(pid, SIGTERM) != 0 && errno != ESRCH) failed = std::strerror(errno);
  }
  if (!WaitGone(pids, std::chrono::milliseconds(graceMs))) {
    for (int pid : pids) {
      if (Alive(pid) && ::kill(pid, SIGKILL) != 0 && errno != ESRCH) failed = std::strerror(errno);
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
