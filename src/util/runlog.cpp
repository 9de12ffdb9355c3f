#include "util/runlog.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/paths.hpp"

namespace vostek::runlog {
namespace {

constexpr const char* levelFlags[] = {"DEBUG", "INFO", "NOTICE", "WARNING", "ERROR", "FATAL"};
// How long the writer gathers lines before it writes them. A session leaves about fifteen lines;
// one write per line was a good part of its cost.
constexpr auto kGather = std::chrono::milliseconds(2);

// Made once and never destroyed: the writer thread may still use it while the process exits.
struct LogState {
  std::mutex logMutex;    // the tag, the descriptor and the lines not yet written
  std::mutex writeMutex;  // one writer of the file at a time; taken before logMutex
  std::condition_variable linesWaiting;
  int F = -1;
  std::string logPrefix;  // DefaultPrefix is empty
  std::string pending;    // whole lines, in the order they were written
  bool writerStarted = false;
};
LogState& State() {
  static LogState* state = new LogState;
  return *state;
}

void setPrefix(int level) { State().logPrefix = std::string("[") + levelFlags[level] + "]"; }

bool Passes(int level, int filter) {
  switch (level) {
    case INFO: return filter == 0 || filter == INFO;
    case NOTICE: return filter == 0 || filter == NOTICE;
    case WARNING: return filter == WARNING;
    default: return false;
  }
}

// Write errors are ignored: the run log must never stop a session.
void WriteLines(int fd, const std::string& lines) {
  const char* p = lines.data();
  std::size_t left = lines.size();
  while (left > 0 && fd >= 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

// Takes the gathered lines and the descriptor they belong to. Called with writeMutex held.
int TakePending(std::string& lines) {
  std::lock_guard lock(State().logMutex);
  lines.swap(State().pending);
  return State().F;
}

void WritePending() {
  std::lock_guard write(State().writeMutex);
  std::string lines;
  int fd = TakePending(lines);
  WriteLines(fd, lines);
}

void WriterLoop() {
  for (;;) {
    {
      std::unique_lock lock(State().logMutex);
      State().linesWaiting.wait(lock, [] { return !State().pending.empty(); });
    }
    std::this_thread::sleep_for(kGather);
    WritePending();
  }
}

// The writer runs for the life of the process; what it has not written yet is written when the
// process ends normally (Flush at exit) or leaves through ExitNow.
void StartWriter() {
  std::thread(WriterLoop).detach();
  std::atexit(Flush);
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
  std::lock_guard write(State().writeMutex);
  // Lines gathered before go to the file they were written for.
  std::string lines;
  WriteLines(TakePending(lines), lines);
  std::lock_guard lock(State().logMutex);
  if (State().F >= 0) ::close(State().F);
  State().F = fd;
  if (!State().writerStarted) {
    State().writerStarted = true;
    StartWriter();
  }
  return true;
}

std::string CurrentPrefix() {
  std::lock_guard lock(State().logMutex);
  return State().logPrefix;
}

void WriteValues(int level, int filter, const std::vector<std::string>& values) {
  std::string message = "[";
  for (size_t i = 0; i < values.size(); ++i) {
    if (i) message += ' ';
    message += values[i];
  }
  message += "]\n";
  std::string stamp = text::LocalTime("%Y/%m/%d %H:%M:%S ");
  bool wake = false;
  {
    std::lock_guard lock(State().logMutex);
    setPrefix(level);
    if (!Passes(level, filter) || State().F < 0) return;
    wake = State().pending.empty();
    State().pending += State().logPrefix;
    State().pending += stamp;
    State().pending += message;
  }
  if (wake) State().linesWaiting.notify_one();
}

void Flush() { WritePending(); }

}  // namespace vostek::runlog
