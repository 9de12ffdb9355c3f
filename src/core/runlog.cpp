#include "core/runlog.hpp"

#include <atomic>
#include <cstring>
#include <filesystem>

#include "platform/file.hpp"
#include "platform/paths.hpp"
#include "platform/gathered_writer.hpp"
#include "util/fs_path.hpp"

namespace vostek::runlog {
namespace {

constexpr const char* levelFlags[] = {"DEBUG", "INFO", "NOTICE", "WARNING", "ERROR", "FATAL"};

// Made once and never destroyed: sessions may still log while the process exits.
struct LogState {
  // The level whose tag the last call set; -1 until then (DefaultPrefix is empty).
  std::atomic<int> tagLevel{-1};
  // Lines are added only once a file is open.
  GatheredWriter& lines = GatheredWriter::Make();
};
LogState& State() {
  static LogState* state = new LogState;
  return *state;
}

void setPrefix(int level) { State().tagLevel.store(level, std::memory_order_relaxed); }

bool Passes(int level, int filter) {
  switch (level) {
    case INFO: return filter == 0 || filter == INFO;
    case NOTICE: return filter == 0 || filter == NOTICE;
    case WARNING: return filter == WARNING;
    default: return false;
  }
}

}  // namespace

std::string getLogFilePath() { return platform::DocumentsDir() + std::string(LogSavePath); }

std::string getLogFileFullPath() { return getLogFilePath() + "proxy-" + text::LocalTime("%Y%m%d") + ".log"; }

bool Open(std::string& error) {
  std::string path = getLogFileFullPath();
  std::error_code ec;
  if (!std::filesystem::exists(PathOf(path), ec)) {
    if (ec == std::errc::permission_denied) {
      error = "Permission :" + ec.message();
      return false;
    }
    // The logs folder also holds captured request headers and cookies: only the user may read it.
    std::string dir = getLogFilePath();
    if (!platform::MakeDirs(dir.substr(0, dir.size() - 1), 0700)) {
      error = "Fail to create the logs folder " + dir + " :" + platform::LastSystemError();
      return false;
    }
  }
  platform::File file = platform::File::Open(path, platform::OpenFor::Appending);
  if (!file.IsOpen()) {
    error = "Fail to OpenFile :open " + path + ": " + platform::LastSystemError();
    return false;
  }
  // Lines gathered before go to the file they were written for; the old file closes.
  State().lines.SwitchTo(std::move(file));
  return true;
}

std::string CurrentPrefix() {
  int level = State().tagLevel.load(std::memory_order_relaxed);
  return level < 0 ? std::string() : std::string("[") + levelFlags[level] + "]";
}

void WriteValues(int level, int filter, const std::vector<std::string>& values) {
  setPrefix(level);
  if (!Passes(level, filter)) return;
  std::string line = std::string("[") + levelFlags[level] + "]" + text::SecondStamp() + "[";
  for (size_t i = 0; i < values.size(); ++i) {
    if (i) line += ' ';
    line += values[i];
  }
  line += "]\n";
  State().lines.Append(line);
}

void Flush() { State().lines.Flush(); }

}  // namespace vostek::runlog
