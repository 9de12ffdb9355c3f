#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/process.hpp"

extern char** environ;

namespace vostek::platform {
namespace {

// Standard output and error of the child go to this descriptor when it is not -1.
bool Spawn(const std::vector<std::string>& argv, int outputFd, pid_t& pid, std::string& error) {
  if (argv.empty()) {
    error = "no program given";
    return false;
  }
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The child gets its own process group so that signals to the manager do not reach it, and
  // default signal dispositions.
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigdefault(&attr, &all);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  if (outputFd >= 0) {
    posix_spawn_file_actions_adddup2(&files, outputFd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&files, outputFd, STDERR_FILENO);
  }
  // Nothing of ours beyond the standard three goes along: a browser that inherited a listening
  // socket or a client's connection would hold the port, or keep the connection open, after the
  // manager closed it or quit.
  posix_spawn_file_actions_addclosefrom_np(&files, STDERR_FILENO + 1);
  int rc = posix_spawnp(&pid, args[0], &files, &attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    error = "exec: \"" + argv[0] + "\": " + std::strerror(rc);
    return false;
  }
  return true;
}

int WaitExit(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A small thread waits for a child left running so that it does not stay a zombie.
void ReapLater(pid_t pid) {
  std::thread([pid] { WaitExit(pid); }).detach();
}

}  // namespace

ProcessResult StartProcess(const std::vector<std::string>& argv, bool wait, ProgramOutput output) {
  ProcessResult r;
  pid_t pid = 0;
  int outputFd = -1;
  if (output == ProgramOutput::Discard) {
    outputFd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (outputFd < 0) {
      r.error = std::string("/dev/null: ") + std::strerror(errno);
      return r;
    }
  }
  bool started = Spawn(argv, outputFd, pid, r.error);
  if (outputFd >= 0) ::close(outputFd);
  if (!started) return r;
  r.pid = pid;
  if (!wait) {
    ReapLater(pid);
    r.ok = true;
    return r;
  }
  r.exitStatus = WaitExit(pid);
  r.ok = r.exitStatus == 0;
  if (!r.ok) r.error = "exit status " + std::to_string(r.exitStatus);
  return r;
}

ProcessResult RunForOutput(const std::vector<std::string>& argv) {
  ProcessResult r;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    r.error = std::string("pipe: ") + std::strerror(errno);
    return r;
  }
  pid_t pid = 0;
  bool started = Spawn(argv, fds[1], pid, r.error);
  ::close(fds[1]);
  if (!started) {
    ::close(fds[0]);
    return r;
  }
  r.pid = pid;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (r.output.size() < (1u << 20)) r.output.append(buf, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  SettleExit(r, WaitExit(pid));
  return r;
}

ProcessResult StartLasting(const std::vector<std::string>& argv, const std::string& outputFile,
                           std::chrono::milliseconds settle) {
  ProcessResult r;
  int fd = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    r.error = "cannot write \"" + outputFile + "\": " + std::strerror(errno);
    return r;
  }
  pid_t pid = 0;
  bool started = Spawn(argv, fd, pid, r.error);
  ::close(fd);
  if (!started) return r;
  r.pid = pid;
  auto until = std::chrono::steady_clock::now() + settle;
  for (;;) {
    int status = 0;
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      r.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      std::ifstream in(outputFile, std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      std::string last = LastLine(text.str());
      r.error = last.empty() ? "it ended at once with exit status " + std::to_string(r.exitStatus) : last;
      return r;
    }
    if (done < 0 && errno != EINTR) break;
    if (std::chrono::steady_clock::now() >= until) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ReapLater(pid);
  r.ok = true;
  return r;
}

int OwnProcessId() { return static_cast<int>(::getpid()); }

}  // namespace vostek::platform
