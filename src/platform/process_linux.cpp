#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/process.hpp"

extern char** environ;

namespace vostek::platform {

ProcessResult StartProcess(const std::vector<std::string>& argv, bool wait) {
  ProcessResult r;
  if (argv.empty()) {
    r.error = "no program given";
    return r;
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
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, args[0], nullptr, &attr, args.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    r.error = "exec: \"" + argv[0] + "\": " + std::strerror(rc);
    return r;
  }
  r.pid = pid;
  if (!wait) {
    // A small thread waits for it so that it does not stay a zombie.
    std::thread([pid] {
      int st = 0;
      while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {}
    }).detach();
    r.ok = true;
    return r;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  r.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.ok = r.exitStatus == 0;
  if (!r.ok) r.error = "exit status " + std::to_string(r.exitStatus);
  return r;
}

}  // namespace vostek::platform
