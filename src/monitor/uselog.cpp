#include "monitor/uselog.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

#include "config/files.hpp"
#include "monitor/monitor_client.hpp"
#include "util/console.hpp"
#include "util/json.hpp"
#include "core/runlog.hpp"
#include "util/text.hpp"
#include "util/write_all.hpp"

namespace vostek::monitor {
namespace {

// Serializes appends, read-backs and the emptying of the use log.
std::mutex useLogMutex;

namespace bj = boost::json;

// The read-back state of the use log, kept in step with the file so that a record costs the
// same whatever the size of the log. The file is read once (at the first use) and after that
// only appended to by this module.
struct UseLogCache {
  bool loaded = false;
  UseLogLines lines;
};

UseLogCache cache;  // guarded by useLogMutex

void EnsureLoaded() {
  if (cache.loaded) return;
  cache = UseLogCache{};
  cache.loaded = true;
  std::string content;
  if (ReadWholeFile(UseLogPath(), content)) cache.lines.TakeContent(content);
}

std::string ErrnoText() { return std::strerror(errno); }

// The use log stays open between records: opening, checking and closing it for each record was
// six system calls of a session's few dozen. Before each append the path is looked up once more,
// so a file that was removed, replaced or turned into something else is handled as before: the
// next record makes a new file, or is lost with the same console lines.
struct OpenUseLog {
  int fd = -1;
  dev_t dev = 0;
  ino_t ino = 0;

  void Close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  // The open descriptor, when the path still names the file it has open.
  bool StillThere(const std::string& path) const {
    struct stat st {};
    return fd >= 0 && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == dev && st.st_ino == ino;
  }
  bool Open(const std::string& path) {
    Close();
    if (!config::CreateFileAndFolder(path) && !config::CreateFileAndFolder(path)) return false;
    for (int attempt = 0; attempt < 2 && fd < 0; ++attempt) {
      fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
      if (fd < 0) console::Line((attempt == 0 ? "Error opening file: " : "Error writing to file: ") + ErrnoText());
    }
    struct stat st {};
    if (fd >= 0 && ::fstat(fd, &st) == 0) {
      dev = st.st_dev;
      ino = st.st_ino;
    }
    return fd >= 0;
  }
};

OpenUseLog useLogFile;  // guarded by useLogMutex

// Appends bytes to the use log in one write; false when they were not stored.
bool AppendToFile(const std::string& bytes) {
  const std::string path = UseLogPath();
  if (!useLogFile.StillThere(path) && !useLogFile.Open(path)) return false;
  bool ok = WriteAll(useLogFile.fd, bytes);
  if (!ok) {
    console::Line("Error writing to file: " + ErrnoText());
    ok = WriteAll(useLogFile.fd, bytes);
  }
  return ok;
}

}  // namespace

std::string UseLogPath() { return runlog::getLogFilePath() + "use.log"; }

void WriteUsageRecord(UsageRecord record) {
  AppendUseLogLine(StoredRecord(std::move(record)));
  // The monitoring client is told outside useLogMutex: its writer takes that lock to read
  // the list, and a record never waits for the page.
  if (!HasClient()) {
    console::Line("no client");
    return;
  }
  NotifyUseLogChanged();
}

namespace {

// Appends one record's line. The read-back copy is made from `record` when the caller has it,
// else read from the line itself.
void AppendRecordLine(const std::string& recordJson, const bj::object* record) {
  std::lock_guard lock(useLogMutex);
  EnsureLoaded();
  // A last line left without its line feed (an interrupted writer, a hand edit) would swallow
  // this record; it is closed first so that it reads back as one damaged line of its own.
  if (!cache.lines.Tail().empty()) {
    std::string bytes = "\n" + recordJson + "\n";
    if (AppendToFile(bytes)) cache.lines.TakeContent(bytes);
    return;
  }
  std::string bytes = recordJson + "\n";
  if (!AppendToFile(bytes)) return;
  if (record) cache.lines.AddRecord(*record);
  else cache.lines.TakeContent(bytes);
}

}  // namespace

void AppendUseLogLine(const std::string& recordJson) { AppendRecordLine(recordJson, nullptr); }

void AppendUseLogLine(const bj::object& record) { AppendRecordLine(json::Encode(record), &record); }

UseLogSnapshot TakeUseLogSnapshot() {
  std::lock_guard lock(useLogMutex);
  EnsureLoaded();
  return cache.lines.Snapshot();
}

std::string UseLogListJson() {
  std::string out;
  std::size_t key = 0;
  AppendReadBackList(TakeUseLogSnapshot(), key, out);
  return out;
}

bj::array GetUseLog() {
  auto parsed = json::Parse(UseLogListJson());
  if (!parsed || !parsed->is_array()) return {};
  return std::move(parsed->get_array());
}

void ReloadUseLog() {
  std::lock_guard lock(useLogMutex);
  cache = UseLogCache{};
}

Error ClearUseLog() {
  bool refilled = false;
  Error failure;
  {
    std::lock_guard lock(useLogMutex);
    const std::string path = UseLogPath();
    config::CreateFileAndFolder(path);
    int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
    else failure = "The log could not be emptied: " + ErrnoText();
    cache = UseLogCache{};
    cache.loaded = fd >= 0;  // when the file could not be emptied, read it again next time
  }
  if (failure) console::Line(failure.Message());
  DiscardPending();
  {
    std::lock_guard lock(useLogMutex);
    refilled = cache.loaded && cache.lines.size() != 0;
  }
  // A record that arrived between the emptying and the discard must still reach the page.
  if (refilled && HasClient()) NotifyUseLogChanged();
  return failure;
}

}  // namespace vostek::monitor
