#include "monitor/uselog.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "config/files.hpp"
#include "core/runlog.hpp"
#include "monitor/monitor_client.hpp"
#include "util/console.hpp"
#include "util/gathered_writer.hpp"
#include "util/json.hpp"
#include "util/write_all.hpp"

namespace vostek::monitor {

// Read descriptors of one version of the files; a reader keeps them while it reads.
struct UseLogFiles {
  int log = -1, idx = -1;
  UseLogFiles(const std::string& logPath, const std::string& idxPath)
      : log(::open(logPath.c_str(), O_RDONLY | O_CLOEXEC)), idx(::open(idxPath.c_str(), O_RDONLY | O_CLOEXEC)) {}
  UseLogFiles(const UseLogFiles&) = delete;
  UseLogFiles& operator=(const UseLogFiles&) = delete;
  ~UseLogFiles() {
    if (log >= 0) ::close(log);
    if (idx >= 0) ::close(idx);
  }
};

namespace {

namespace bj = boost::json;

// Serializes appends, the index, the sums and the emptying of the use log. Reading pages happens
// outside it, through descriptors taken under it.
std::mutex useLogMutex;
std::condition_variable indexReady;  // with useLogMutex

std::string ErrnoText() { return std::strerror(errno); }

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// Everything below is guarded by useLogMutex.
struct State {
  bool known = false;            // the index was loaded or a scan started
  bool ready = false;            // the index describes the file
  bool counted = false;          // the sums cover the file
  std::uint64_t generation = 0;  // moves on at every reset; a scan of an older one is dropped
  IndexHeader header;
  std::uint64_t count = 0;    // lines indexed
  std::uint64_t covered = 0;  // bytes through the last line feed
  std::uint64_t size = 0;     // the file's size as we left it (covered + an unfinished line)
  timespec mtime{};           // and its time of change
  int idxWrite = -1;
  std::shared_ptr<const UseLogFiles> files;
  UseLogTotals totals;
};
State st;

// The use log stays open between records. Before each append the path is looked up once more, so
// a file that was removed, replaced or turned into something else is handled as before: the next
// record makes a new file, or is lost with the same console lines.
struct OpenUseLog {
  int fd = -1;
  dev_t dev = 0;
  ino_t ino = 0;

  void Close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  bool StillThere(const struct stat& s, bool exists) const {
    return fd >= 0 && exists && S_ISREG(s.st_mode) && s.st_dev == dev && s.st_ino == ino;
  }
  bool Open(const std::string& path) {
    Close();
    if (!config::CreateFileAndFolder(path) && !config::CreateFileAndFolder(path)) return false;
    for (int attempt = 0; attempt < 2 && fd < 0; ++attempt) {
      fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
      if (fd < 0) console::Line((attempt == 0 ? "Error opening file: " : "Error writing to file: ") + ErrnoText());
    }
    struct stat s {};
    if (fd >= 0 && ::fstat(fd, &s) == 0) {
      dev = s.st_dev;
      ino = s.st_ino;
    }
    return fd >= 0;
  }
};
OpenUseLog useLogFile;

std::string IndexPath() { return IndexPathFor(UseLogPath()); }

void RefreshFiles() { st.files = std::make_shared<const UseLogFiles>(UseLogPath(), IndexPath()); }

// A new index file with no entries (written beside and renamed over the old one, so that readers
// keep what they read); the descriptor for appending entries. -1 when it cannot be written.
int NewIndexFile(const IndexHeader& header, const std::string& tmpPath) {
  int fd = ::open(tmpPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  if (::pwrite(fd, &header, sizeof header, 0) != static_cast<ssize_t>(sizeof header)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void InstallIndex(int fd, const std::string& tmpPath) {
  if (fd >= 0 && ::rename(tmpPath.c_str(), IndexPath().c_str()) != 0) {
    ::close(fd);
    ::unlink(tmpPath.c_str());
    fd = -1;
  }
  if (st.idxWrite >= 0) ::close(st.idxWrite);
  st.idxWrite = fd;
}

// The log holds no line any more (emptied, removed): the index starts again, its numbers after
// the lines that went away.
void ResetEmpty(const struct stat* file) {
  ++st.generation;
  IndexHeader h;
  h.base = st.header.base + st.count;
  if (file) {
    h.dev = file->st_dev;
    h.ino = file->st_ino;
  }
  st.header = h;
  const std::string tmp = IndexPath() + ".new";
  InstallIndex(NewIndexFile(h, tmp), tmp);
  st.count = st.covered = st.size = 0;
  st.mtime = file ? file->st_mtim : timespec{};
  st.totals.Clear();
  st.ready = st.counted = st.known = true;
  RefreshFiles();
  indexReady.notify_all();
}

void StartScan(bool rebuild);

// The index as stored, when it still describes the file.
bool LoadIndex() {
  const std::string path = UseLogPath();
  int fd = ::open(IndexPath().c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  IndexHeader h;
  struct stat is {
  }, ls{};
  const IndexHeader fresh;
  bool ok = ::pread(fd, &h, sizeof h, 0) == static_cast<ssize_t>(sizeof h) &&
            std::memcmp(h.magic, fresh.magic, sizeof h.magic) == 0 && ::fstat(fd, &is) == 0 &&
            is.st_size >= static_cast<off_t>(sizeof h) &&
            (is.st_size - static_cast<off_t>(sizeof h)) % static_cast<off_t>(sizeof(IndexEntry)) == 0;
  st.header.base = ok ? h.base : st.header.base;  // keep the numbering going even when rebuilding
  ok = ok && ::stat(path.c_str(), &ls) == 0 && S_ISREG(ls.st_mode) && ls.st_dev == h.dev && ls.st_ino == h.ino;
  std::uint64_t count = ok ? (static_cast<std::uint64_t>(is.st_size) - sizeof h) / sizeof(IndexEntry) : 0;
  std::uint64_t covered = 0;
  if (ok) {
    UseLogFiles files(path, IndexPath());
    std::vector<IndexEntry> last;
    if (count) {
      ok = ReadIndexEntries(fd, count - 1, count, last);
      covered = ok ? last[0].offset + last[0].length + 1 : 0;
    }
    const std::uint64_t size = static_cast<std::uint64_t>(ls.st_size);
    std::string bytes;
    // The last line ends where the index says, and what follows is at most an unfinished line.
    ok = ok && covered <= size && (covered == 0 || (ReadAt(files.log, covered - 1, 1, bytes) && bytes == "\n"));
    ok = ok && size - covered <= (1u << 20) && ReadAt(files.log, covered, size - covered, bytes) &&
         bytes.find('\n') == std::string::npos;
  }
  if (!ok) {
    ::close(fd);
    return false;
  }
  st.header = h;
  st.count = count;
  st.covered = covered;
  st.size = static_cast<std::uint64_t>(ls.st_size);
  st.mtime = ls.st_mtim;
  if (st.idxWrite >= 0) ::close(st.idxWrite);
  st.idxWrite = fd;
  st.ready = true;
  RefreshFiles();
  return true;
}

void EnsureKnown() {
  if (st.known) return;
  st.known = true;
  StartScan(!LoadIndex());
}

bool AddEntries(const IndexEntry* e, std::size_t n) {
  const std::size_t bytes = n * sizeof(IndexEntry);
  const off_t at = static_cast<off_t>(sizeof(IndexHeader) + st.count * sizeof(IndexEntry));
  if (st.idxWrite < 0 || ::pwrite(st.idxWrite, e, bytes, at) != static_cast<ssize_t>(bytes)) return false;
  st.count += n;
  return true;
}

// Indexes what another writer appended after the lines the index knows, when those still end
// where they did; false when they do not.
bool IndexAppended(const struct stat& s) {
  const std::uint64_t size = static_cast<std::uint64_t>(s.st_size);
  if (size - st.size > (64u << 20) || !st.files) return false;  // a large change: read it all again
  std::string bytes;
  if (st.covered > 0 && !(ReadAt(st.files->log, st.covered - 1, 1, bytes) && bytes == "\n")) return false;
  if (!ReadAt(st.files->log, st.covered, size - st.covered, bytes)) return false;
  std::vector<IndexEntry> entries;
  std::uint64_t at = st.covered, seq = st.header.base + st.count;
  std::size_t start = 0;
  for (std::size_t lf; (lf = bytes.find('\n', start)) != std::string::npos; start = lf + 1) {
    const std::string_view line(bytes.data() + start, lf - start);
    const LineFacts facts = DecodeLine(line);
    entries.push_back(EntryOf(facts, at + start, line.size()));
    if (st.counted) st.totals.Add(facts, seq++);
  }
  if (!entries.empty() && !AddEntries(entries.data(), entries.size())) return false;
  st.covered = at + start;
  st.size = size;
  st.mtime = s.st_mtim;
  return true;
}

// The index and the sums still describe the file at the path; when they do not, they are made
// again from the file (a removed file is an empty log).
// `s` is what stat said of the file just now, or null when there is no file.
void CheckFileAgainst(const struct stat* found) {
  if (!st.ready) return;  // a scan is on its way
  if (!found) {
    if (st.count || st.size || st.header.ino) ResetEmpty(nullptr);
    return;
  }
  const struct stat& s = *found;
  const bool sameFile = s.st_dev == st.header.dev && s.st_ino == st.header.ino;
  const std::uint64_t size = static_cast<std::uint64_t>(s.st_size);
  if (sameFile && size == st.size && SameTime(s.st_mtim, st.mtime)) return;
  // Lines added at the end by another writer are indexed where they stand: the lines before
  // keep their numbers. Anything else is read again from the start.
  if (!(sameFile && size > st.size && IndexAppended(s))) StartScan(true);
}

void CheckFile() {
  struct stat s {};
  const bool exists = ::stat(UseLogPath().c_str(), &s) == 0;
  CheckFileAgainst(exists ? &s : nullptr);
}

// Reads the whole file for the sums (and, when rebuilding, the index). The file may grow
// meanwhile: the last stretch is read under the lock, so no record is missed or counted twice.
class Scan {
 public:
  Scan(std::uint64_t generation, bool rebuild, std::uint64_t base)
      : generation_(generation), rebuild_(rebuild), base_(base), tmp_(IndexPath() + ".new") {}

  void Run() {
    fd_ = ::open(UseLogPath().c_str(), O_RDONLY | O_CLOEXEC);
    header_.base = base_;
    if (rebuild_ && fd_ >= 0) {  // no file, no index: the first record makes both
      struct stat s {};
      if (::fstat(fd_, &s) == 0) {
        header_.dev = s.st_dev;
        header_.ino = s.st_ino;
      }
      idx_ = NewIndexFile(header_, tmp_);
      if (idx_ < 0) console::Line("The use log's index could not be written: " + ErrnoText());
    }
    std::vector<char> buffer(4 << 20);
    while (fd_ >= 0) {
      ssize_t n = ::read(fd_, buffer.data(), buffer.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      Eat(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
      if (Abandoned()) return Drop();
    }
    std::unique_lock lock(useLogMutex);
    if (st.generation != generation_) return Drop();
    while (fd_ >= 0) {  // what was appended meanwhile
      ssize_t n = ::read(fd_, buffer.data(), buffer.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      Eat(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    }
    Finish();
  }

 private:
  bool Abandoned() {
    std::lock_guard lock(useLogMutex);
    return st.generation != generation_;
  }
  void Drop() {
    if (fd_ >= 0) ::close(fd_);
    if (idx_ >= 0) {
      ::close(idx_);
      ::unlink(tmp_.c_str());
    }
  }
  void Eat(std::string_view data) {
    std::size_t start = 0;
    for (std::size_t lf; (lf = data.find('\n', start)) != std::string_view::npos; start = lf + 1) {
      if (carry_.empty()) {
        Line(data.substr(start, lf - start));
      } else {
        carry_.append(data.substr(start, lf - start));
        Line(carry_);
        carry_.clear();
      }
    }
    carry_.append(data.substr(start));
  }
  void Line(std::string_view line) {
    const LineFacts facts = DecodeLine(line);
    if (rebuild_) {
      entries_.push_back(EntryOf(facts, pos_, line.size()));
      if (entries_.size() >= 65536) Flush();
    }
    totals_.Add(facts, base_ + rows_);
    ++rows_;
    pos_ += line.size() + 1;
  }
  void Flush() {
    if (idx_ >= 0 && !entries_.empty()) {
      const std::size_t bytes = entries_.size() * sizeof(IndexEntry);
      const off_t at = static_cast<off_t>(sizeof(IndexHeader) + written_ * sizeof(IndexEntry));
      if (::pwrite(idx_, entries_.data(), bytes, at) != static_cast<ssize_t>(bytes)) {
        ::close(idx_);
        idx_ = -1;
      }
    }
    written_ += entries_.size();
    entries_.clear();
  }
  // Under the lock, with the whole file read.
  void Finish() {
    struct stat s {};
    if (fd_ >= 0) ::fstat(fd_, &s);
    if (rebuild_) {
      Flush();
      st.header = header_;
      InstallIndex(idx_, tmp_);
      idx_ = -1;
      if (st.idxWrite < 0 && fd_ >= 0) console::Line("The use log's index could not be written: " + ErrnoText());
      st.count = rows_;
      st.covered = pos_;
      st.size = pos_ + carry_.size();
      st.mtime = s.st_mtim;
      st.ready = true;
      RefreshFiles();
    }
    st.totals = std::move(totals_);
    st.counted = true;
    if (fd_ >= 0) ::close(fd_);
    indexReady.notify_all();
  }

  std::uint64_t generation_;
  bool rebuild_;
  std::uint64_t base_;
  std::string tmp_;
  int fd_ = -1, idx_ = -1;
  IndexHeader header_;
  std::string carry_;
  std::vector<IndexEntry> entries_;
  std::uint64_t written_ = 0, rows_ = 0, pos_ = 0;
  UseLogTotals totals_;
};

bool inlineScans = false;  // ReloadUseLog reads the file in its own thread, before it returns
std::unique_ptr<Scan> pendingInline;

void StartScan(bool rebuild) {
  ++st.generation;
  if (rebuild) {
    if (st.ready) st.header.base += st.count;  // the lines as numbered so far are gone
    st.ready = false;
  }
  st.counted = false;
  st.totals.Clear();
  auto scan = std::make_unique<Scan>(st.generation, rebuild || !st.ready, st.header.base);
  if (inlineScans) {
    pendingInline = std::move(scan);
    return;
  }
  // A thread of its own: readers wait for it on the blocking pool's threads.
  std::thread([s = std::move(scan)] { s->Run(); }).detach();
}

// Appends bytes to the use log in one write at offset `at`; false when they were not stored.
bool WriteBytes(const std::string& bytes) {
  bool ok = WriteAll(useLogFile.fd, bytes);
  if (!ok) {
    console::Line("Error writing to file: " + ErrnoText());
    ok = WriteAll(useLogFile.fd, bytes);
  }
  return ok;
}

// One record on its way to the file: its line without the line feed, and what the index and the
// sums keep of it.
struct PendingRecord {
  std::string line;
  LineFacts facts;
};

// Records wait here for the writer thread, which appends all that gathered in one write: a
// record's own look at the file, write and index entry cost more than the rest of a short
// session, and the session need not wait for them. Anything that reads the log writes them first.
std::mutex pendingMutex;  // taken after useLogMutex when both are held
std::vector<PendingRecord>& PendingRecords() {
  static auto* records = new std::vector<PendingRecord>;  // the writer thread may use it at exit
  return *records;
}

// Appends records' lines in one write, and their index entries in one more.
void AppendRecordLines(const std::vector<PendingRecord>& records) {
  EnsureKnown();
  // One look at the file serves the check and the append.
  const std::string path = UseLogPath();
  struct stat s {};
  const bool exists = ::stat(path.c_str(), &s) == 0;
  CheckFileAgainst(exists ? &s : nullptr);
  struct stat f = s;
  if (!useLogFile.StillThere(s, exists) && (!useLogFile.Open(path) || ::fstat(useLogFile.fd, &f) != 0)) return;
  // A file the index does not know yet, made empty: the first record's (after a removal).
  if (st.ready && f.st_size == 0 && st.count == 0 &&
      (f.st_dev != st.header.dev || f.st_ino != st.header.ino || st.idxWrite < 0)) {
    IndexHeader h;
    h.base = st.header.base;
    h.dev = f.st_dev;
    h.ino = f.st_ino;
    st.header = h;
    const std::string tmp = IndexPath() + ".new";
    InstallIndex(NewIndexFile(h, tmp), tmp);
    st.size = st.covered = 0;
    st.mtime = f.st_mtim;
    RefreshFiles();
  }
  const std::uint64_t offset = static_cast<std::uint64_t>(f.st_size);
  // A last line left without its line feed (an interrupted writer, a hand edit) would swallow
  // the first record; it is closed first so that it reads back as a line of its own.
  // Where the indexed lines end, the file ends with a line feed: looked at only when it does not.
  const bool indexedEnd = st.ready && f.st_dev == st.header.dev && f.st_ino == st.header.ino && offset == st.covered;
  std::string lastByte;
  const bool unfinished =
      offset > 0 && !indexedEnd && ReadAt(useLogFile.fd, offset - 1, 1, lastByte) && lastByte != "\n";
  std::string bytes = unfinished ? "\n" : "";
  for (const auto& r : records) {
    bytes += r.line;
    bytes += '\n';
  }
  if (!WriteBytes(bytes)) return;
  const bool indexed = st.ready && f.st_dev == st.header.dev && f.st_ino == st.header.ino && offset == st.size;
  if (!indexed) return;  // a scan is on its way, or will be started by the next look
  std::vector<IndexEntry> entries;
  entries.reserve(records.size() + 1);
  std::uint64_t seq = st.header.base + st.count;
  if (unfinished) {
    std::string tail;
    LineFacts tailFacts;
    if (ReadAt(useLogFile.fd, st.covered, offset - st.covered, tail)) tailFacts = DecodeLine(tail);
    entries.push_back(EntryOf(tailFacts, st.covered, offset - st.covered));
    if (st.counted) st.totals.Add(tailFacts, seq++);
  }
  std::uint64_t lineAt = offset + (unfinished ? 1 : 0);
  for (const auto& r : records) {
    entries.push_back(EntryOf(r.facts, lineAt, r.line.size()));
    if (st.counted) st.totals.Add(r.facts, seq++);
    lineAt += r.line.size() + 1;
  }
  if (!AddEntries(entries.data(), entries.size())) {
    StartScan(true);
    return;
  }
  struct stat after {};
  ::fstat(useLogFile.fd, &after);
  st.covered = st.size = lineAt;
  if (static_cast<std::uint64_t>(after.st_size) == st.size) st.mtime = after.st_mtim;
}

// Writes the records that gathered, then tells the monitoring client, or the console that there
// is none ("no client" for each record, as when they were written one by one).
void WriteGatheredRecords() {
  std::size_t written = 0;
  {
    std::lock_guard lock(useLogMutex);
    std::vector<PendingRecord> records;
    {
      std::lock_guard pending(pendingMutex);
      records.swap(PendingRecords());
    }
    if (records.empty()) return;
    AppendRecordLines(records);
    written = records.size();
    // Said under the lock, so that whoever flushed the records finds the lines said too.
    if (!HasClient()) {
      std::string lines;
      for (std::size_t i = 0; i < written; ++i) lines += "no client\n";
      console::Print(lines);
      return;
    }
  }
  // The monitoring client is told outside useLogMutex: its writer takes that lock to read the
  // list.
  NotifyUseLogChanged();
}

void AddRecord(PendingRecord record) {
  static std::once_flag registered;
  std::call_once(registered, [] { AddGatheredSource(WriteGatheredRecords); });
  {
    std::lock_guard lock(pendingMutex);
    PendingRecords().push_back(std::move(record));
  }
  ScheduleGatheredWrite();
}

std::unique_lock<std::mutex> LockReady() {
  WriteGatheredRecords();
  std::unique_lock lock(useLogMutex);
  EnsureKnown();
  CheckFile();
  indexReady.wait(lock, [] { return st.ready; });
  return lock;
}

}  // namespace

std::string UseLogPath() { return runlog::getLogFilePath() + "use.log"; }

std::uint64_t UseLogSize() {
  struct stat s {};
  return ::stat(UseLogPath().c_str(), &s) == 0 ? static_cast<std::uint64_t>(s.st_size) : 0;
}

void StartUseLog() {
  std::lock_guard lock(useLogMutex);
  EnsureKnown();
}

void WriteUsageRecord(UsageRecord record) {
  bj::object stored = StoredRecord(std::move(record));
  LineFacts facts = FactsOf(stored);
  AddRecord({json::Encode(stored), std::move(facts)});
}

void AppendUseLogLine(const std::string& recordJson) { AddRecord({recordJson, DecodeLine(recordJson)}); }

void AppendUseLogLine(const bj::object& record) { AddRecord({json::Encode(record), FactsOf(record)}); }

bool UseLogReader::Entries(std::uint64_t from, std::uint64_t to, std::vector<IndexEntry>& out) const {
  to = std::min(to, count_);
  if (!files_ || from >= to) {
    out.clear();
    return from >= to;
  }
  return ReadIndexEntries(files_->idx, from, to, out);
}

bool UseLogReader::Bytes(std::uint64_t offset, std::size_t size, std::string& out) const {
  return files_ && ReadAt(files_->log, offset, size, out);
}

bool UseLogReader::LineText(const IndexEntry& e, std::string& out) const { return Bytes(e.offset, e.length, out); }

UseLogReader OpenUseLogReader() {
  auto lock = LockReady();
  UseLogReader r;
  r.files_ = st.files;
  r.count_ = st.count;
  r.base_ = st.header.base;
  return r;
}

UseLogTotalsView TakeUseLogTotals() {
  WriteGatheredRecords();
  std::lock_guard lock(useLogMutex);
  EnsureKnown();
  CheckFile();
  UseLogTotalsView v;
  v.hosts = st.totals.Hosts();
  v.protocols = st.totals.Protocols();
  v.ports = st.totals.Ports();
  v.requests = st.totals.Requests();
  v.counting = !st.counted;
  return v;
}

UseLogSnapshot TakeUseLogSnapshot() {
  UseLogReader r = OpenUseLogReader();
  std::vector<IndexEntry> entries;
  std::string text;
  if (r.Count() && r.Entries(0, r.Count(), entries)) {
    const IndexEntry& last = entries.back();
    if (!r.Bytes(0, last.offset + last.length + 1, text)) text.clear();
  }
  return UseLogSnapshot::FromText(text);
}

std::string UseLogListJson() {
  UseLogReader r = OpenUseLogReader();
  std::string out;
  std::uint64_t key = 0;
  AppendReadBackList(r, key, out, SIZE_MAX);
  return out;
}

bj::array GetUseLog() {
  auto parsed = json::Parse(UseLogListJson());
  if (!parsed || !parsed->is_array()) return {};
  return std::move(parsed->get_array());
}

namespace {

// The lines [from, to) decoded for their read-back form, oldest first; a line that cannot be
// read any more (the log was emptied meanwhile) reads as an empty line.
UseLogSnapshot ReadLines(const UseLogReader& r, std::uint64_t from, std::uint64_t to) {
  std::vector<IndexEntry> entries;
  UseLogLines lines;
  if (!r.Entries(from, to, entries) || entries.empty()) return lines.Snapshot();
  std::string text;
  const std::uint64_t start = entries.front().offset;
  const std::uint64_t end = entries.back().offset + entries.back().length + 1;
  if (r.Bytes(start, end - start, text)) {
    lines.TakeContent(text);
  } else {
    for (std::size_t i = 0; i < entries.size(); ++i) lines.TakeContent("\n");
  }
  return lines.Snapshot();
}

constexpr std::uint64_t kReadBlock = 256;

}  // namespace

bool AppendReadBackList(const UseLogReader& r, std::uint64_t& key, std::string& out, std::size_t limit) {
  const std::uint64_t n = r.Count();
  if (key == 0) out += '[';
  while (key < n) {
    // The lines newest first, a block at a time: [lo, hi) holds the lines key … on.
    const std::uint64_t hi = n - key;
    const std::uint64_t lo = hi > kReadBlock ? hi - kReadBlock : 0;
    UseLogSnapshot block = ReadLines(r, lo, hi);
    for (std::uint64_t row = hi; row-- > lo;) {
      if (key) out += ',';
      const std::size_t i = static_cast<std::size_t>(row - lo);
      if (i < block.size()) block.at(i).AppendReadBack(out, key, row);
      else out += "{\"key\":" + std::to_string(key) + ",\"rowIndex\":" + std::to_string(row) + "}";
      ++key;
    }
    if (out.size() >= limit && key < n) return false;
  }
  out += ']';
  return true;
}

void AppendReadBackRange(const UseLogReader& r, std::uint64_t from, std::uint64_t to, std::string& out) {
  to = std::min(to, r.Count());
  out += '[';
  std::size_t key = 0;
  for (std::uint64_t hi = to; hi > from;) {
    const std::uint64_t lo = hi - from > kReadBlock ? hi - kReadBlock : from;
    UseLogSnapshot block = ReadLines(r, lo, hi);
    for (std::uint64_t row = hi; row-- > lo;) {
      if (key) out += ',';
      const std::size_t i = static_cast<std::size_t>(row - lo);
      if (i < block.size()) block.at(i).AppendReadBack(out, key, row);
      ++key;
    }
    hi = lo;
  }
  out += ']';
}

void ReloadUseLog() {
  WriteGatheredRecords();
  std::unique_ptr<Scan> scan;
  {
    std::lock_guard lock(useLogMutex);
    useLogFile.Close();
    const std::uint64_t base = st.header.base + st.count, generation = st.generation;
    if (st.idxWrite >= 0) ::close(st.idxWrite);
    st = State{};
    st.header.base = base;
    st.generation = generation;  // a scan still running for the old state is dropped
    st.known = true;
    inlineScans = true;
    StartScan(true);
    inlineScans = false;
    scan = std::move(pendingInline);
  }
  scan->Run();
}

Error ClearUseLog() {
  WriteGatheredRecords();  // records made before the emptying go with it
  bool refilled = false;
  Error failure;
  {
    std::lock_guard lock(useLogMutex);
    EnsureKnown();
    const std::string path = UseLogPath();
    config::CreateFileAndFolder(path);
    int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
      struct stat s {};
      ::fstat(fd, &s);
      ::close(fd);
      ResetEmpty(&s);
    } else {
      failure = "The log could not be emptied: " + ErrnoText();
      StartScan(true);  // read it again, whatever it holds now
    }
  }
  if (failure) console::Line(failure.Message());
  DiscardPending();
  {
    std::lock_guard lock(useLogMutex);
    refilled = st.ready && st.count != 0;
  }
  // A record that arrived between the emptying and the discard must still reach the page.
  if (refilled && HasClient()) NotifyUseLogChanged();
  return failure;
}

namespace {

// Entries [from, to) of an index, moved back by `shift` bytes, written after `written` entries.
bool CopyEntries(int in, std::uint64_t from, std::uint64_t to, std::uint64_t shift, int out, std::uint64_t& written) {
  std::vector<IndexEntry> block;
  for (std::uint64_t at = from; at < to; at += 65536) {
    if (!ReadIndexEntries(in, at, std::min(to, at + 65536), block)) return false;
    for (auto& e : block) e.offset -= shift;
    const std::size_t bytes = block.size() * sizeof(IndexEntry);
    const off_t pos = static_cast<off_t>(sizeof(IndexHeader) + written * sizeof(IndexEntry));
    if (::pwrite(out, block.data(), bytes, pos) != static_cast<ssize_t>(bytes)) return false;
    written += block.size();
  }
  return true;
}

// The sums of the complete lines in the bytes [0, to) of a file.
UseLogTotals CountLines(int fd, std::uint64_t to) {
  UseLogTotals totals;
  std::vector<char> buffer(4 << 20);
  std::string carry;
  std::uint64_t at = 0;
  while (at < to) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), to - at));
    ssize_t n = ::pread(fd, buffer.data(), want, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    at += static_cast<std::uint64_t>(n);
    std::string_view data(buffer.data(), static_cast<std::size_t>(n));
    std::size_t start = 0;
    for (std::size_t lf; (lf = data.find('\n', start)) != std::string_view::npos; start = lf + 1) {
      carry.append(data.substr(start, lf - start));
      totals.Add(DecodeLine(carry), 0);
      carry.clear();
    }
    carry.append(data.substr(start));
  }
  return totals;
}

std::uint64_t EndOf(int idx, std::uint64_t row) {
  std::vector<IndexEntry> e;
  if (!ReadIndexEntries(idx, row, row + 1, e)) return 0;
  return e[0].offset + e[0].length + 1;
}

}  // namespace

Error TrimUseLog(std::uint64_t keepFrom) {
  // 1. What to keep, as the log is now.
  std::shared_ptr<const UseLogFiles> files;
  std::uint64_t count = 0, base = 0, generation = 0;
  {
    std::unique_lock lock(useLogMutex);
    EnsureKnown();
    CheckFile();
    // The sums must be complete before the trimmed lines are taken out of them.
    indexReady.wait(lock, [] { return st.ready && st.counted; });
    files = st.files;
    count = st.count;
    base = st.header.base;
    generation = st.generation;
  }
  if (keepFrom <= base || count == 0) return {};
  const std::uint64_t cut = std::min(keepFrom - base, count);
  const std::uint64_t end = EndOf(files->idx, count - 1);
  const std::uint64_t cutAt = cut < count ? EndOf(files->idx, cut - 1) : end;
  if (end == 0 || cutAt == 0) return "The use log could not be trimmed: its index could not be read";
  // 2. The kept lines and their entries into new files, outside the lock: records go on.
  const std::string path = UseLogPath(), tmpLog = path + ".trim", tmpIdx = IndexPath() + ".trim";
  int log = ::open(tmpLog.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (log < 0) return "The use log could not be trimmed: " + ErrnoText();
  struct stat ls {};
  ::fstat(log, &ls);
  IndexHeader h;
  h.dev = ls.st_dev;
  h.ino = ls.st_ino;
  h.base = base + cut;
  int idx = NewIndexFile(h, tmpIdx);
  std::uint64_t written = 0;
  auto fail = [&](const std::string& why) -> Error {
    ::close(log);
    ::unlink(tmpLog.c_str());
    if (idx >= 0) ::close(idx);
    ::unlink(tmpIdx.c_str());
    return "The use log could not be trimmed: " + why;
  };
  if (idx < 0 || !CopyBytes(files->log, cutAt, end, log) || !CopyEntries(files->idx, cut, count, cutAt, idx, written))
    return fail(ErrnoText());
  const UseLogTotals gone = CountLines(files->log, cutAt);
  ::fdatasync(log);
  // 3. What came meanwhile, then the new files take the old ones' places.
  std::lock_guard lock(useLogMutex);
  if (st.generation != generation || !st.ready || !st.counted) return fail("the log changed meanwhile");
  if (!CopyBytes(st.files->log, end, st.size, log) || !CopyEntries(st.files->idx, count, st.count, cutAt, idx, written))
    return fail(ErrnoText());
  ::fdatasync(log);
  ::fdatasync(idx);
  if (::rename(tmpLog.c_str(), path.c_str()) != 0) return fail(ErrnoText());
  ::close(log);
  InstallIndex(idx, tmpIdx);
  st.header = h;
  st.count -= cut;
  st.covered -= cutAt;
  st.size -= cutAt;
  struct stat now {};
  if (::stat(path.c_str(), &now) == 0) st.mtime = now.st_mtim;
  st.totals.Subtract(gone);
  useLogFile.Close();
  RefreshFiles();
  return {};
}

}  // namespace vostek::monitor
