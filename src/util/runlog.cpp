#include "util/runlog.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/paths.hpp"

namespace vostek::runlog {
namespace {

constexpr const char* levelFlags[] = {"DEBUG", "INFO", "NOTICE", "WARNING", "ERROR", "FATAL"};

std::mutex logMutex;
int F = -1;
std::string logPrefix;  // DefaultPrefix is empty

void setPrefix(int level) { logPrefix = std::string("[") + levelFlags[level] + "]"; }

bool Passes(int level, int filter) {
  switch (level) {
    case INFO: return filter == 0 || filter == INFO;
    case NOTICE: return filter == 0 || filter == NOTICE;
    case WARNING: return filter == WARNING;
    default: return false;
  }
}

}  // namespace

std::string getLogFilePath() { return platform::HomeDir() + "/Documents" + std::string(LogSavePath); }

std::string getLogFileFullPath() {
  return getLogFilePath() + "proxy-" + text::LocalTime("%Y%m%d") + ".log";
}

bool Open(std::string& error) {
  std::string path = getLogFileFullPath();
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == EACCES) {
      error = "Permission :" + std::string(std::strerror(errno));
      return false;
    }
    // The logs folder also holds captured request headers and cookies: only the user may read it.
    std::string dir = getLogFilePath();
    if (!platform::MakeDirs(dir.substr(0, dir.size() - 1), 0700)) {
      error = "Fail to create the logs folder " + dir + " :" + std::strerror(errno);
      return false;
    }
  }
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = "Fail to OpenFile :open " + path + ": " + std::strerror(errno);
    return false;
  }
  std::lock_guard lock(logMutex);
  if (F >= 0) ::close(F);
  F = fd;
  return true;
}

std::string CurrentPrefix() {
  std::lock_guard lock(logMutex);
  return logPrefix;
}

void WriteValues(int level, int filter, const std::vector<std::string>& values) {
  std::string message = "[";
  for (size_t i = 0; i < values.size(); ++i) {
    if (i) message += ' ';
    message += values[i];
  }
  message += "]\n";
  std::string stamp = text::LocalTime("%Y/%m/%d %H:%M:%S ");
  std::lock_guard lock(logMutex);
  setPrefix(level);
  if (!Passes(level, filter) || F < 0) return;
  std::string line = logPrefix + stamp + message;
  // Write errors are ignored: the run log must never stop a session.
  [[maybe_unused]] ssize_t n = ::write(F, line.data(), line.size());
}

}  // namespace vostek::runlog
