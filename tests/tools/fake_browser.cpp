// Stands in for a browser in the tests, behaving as a real one does where the tests look:
// - it writes its arguments, one per line, to $FAKE_BROWSER_LOG/<own file name>.<pid>;
// - it makes its profile folder (--user-data-dir) and holds it: a second start with a profile in
//   use hands over to the running one and ends at once, as Chrome does;
// - when $FAKE_BROWSER_LOG/fail exists, it prints that file's text on standard error and ends at
//   once with status 127 (a browser with a missing library);
// - it runs until it is signalled; SIGTERM ends it.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

bool MakeDirs(const std::string& path) {
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      std::string part = path.substr(0, i);
      if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const char* dir = std::getenv("FAKE_BROWSER_LOG");
  std::string log = dir ? dir : "";
  if (!log.empty()) {
    std::ifstream fail(log + "/fail");
    if (fail) {
      std::stringstream text;
      text << fail.rdbuf();
      std::fprintf(stderr, "fake browser starting\n%s\n", text.str().c_str());
      return 127;
    }
  }
  std::string profile;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--user-data-dir=", 16) == 0) profile = argv[i] + 16;
  }
  if (!profile.empty()) {
    if (!MakeDirs(profile)) {
      std::fprintf(stderr, "Failed to create the profile directory %s: %s\n", profile.c_str(), std::strerror(errno));
      return 1;
    }
    // Chrome's profile lock: a link naming the holder's process.
    std::string lock = profile + "/SingletonLock";
    char holder[64] = {0};
    ssize_t n = ::readlink(lock.c_str(), holder, sizeof holder - 1);
    if (n > 0) {
      int pid = std::atoi(holder);
      if (pid > 0 && ::kill(pid, 0) == 0) {
        std::fprintf(stderr, "Opening in existing browser session.\n");
        return 0;
      }
      ::unlink(lock.c_str());
    }
    std::string me = std::to_string(::getpid());
    if (::symlink(me.c_str(), lock.c_str()) != 0) {
      std::fprintf(stderr, "The profile appears to be in use by another process\n");
      return 21;
    }
  }
  if (!log.empty()) {
    std::string self = argv[0];
    self = self.substr(self.find_last_of('/') + 1);
    std::string path = log + "/" + self + "." + std::to_string(::getpid());
    std::string tmp = path + ".tmp";
    if (FILE* f = std::fopen(tmp.c_str(), "w")) {
      for (int i = 0; i < argc; ++i) std::fprintf(f, "%s\n", argv[i]);
      std::fclose(f);
      std::rename(tmp.c_str(), path.c_str());
    }
  }
  std::fprintf(stderr, "fake browser running\n");
  for (;;) pause();
}
