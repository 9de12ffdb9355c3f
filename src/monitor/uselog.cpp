#include "monitor/uselog.hpp"

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <mutex>
#include <thread>

#include "config/files.hpp"
#include "core/runlog.hpp"
#include "monitor/monitor_client.hpp"
#include "platform/console.hpp"
#include "platform/file.hpp"
#include "platform/gathered_writer.hpp"
#include "util/json.hpp"
#include "util/fs_path.hpp"

namespace vostek::monitor {

// One version of the files, open for reading; a reader keeps them while it reads.
struct UseLogFiles {
  platform::File log, idx;
  UseLogFiles(const std::string& logPath, const std::string& idxPath)
      : log(platform::File::Open(logPath, platform::OpenFor::Reading)),
        idx(platform::File::Open(idxPath, platform::OpenFor::Reading)) {}
};

namespace {

using platform::File;
using platform::FileStatus;
using platform::OpenFor;

namespace bj = boost::json;

// Serializes appends, the index, the sums and the emptying of the use log. Reading pages happens
// outside it, through descriptors taken under it.
std::mutex useLogMutex;
std::condition_variable indexReady;  // with useLogMutex

std::string ErrnoText() { return platform::LastSystemError(); }

// Whether a look at the use log found the file the index describes.
bool IndexedFile(const FileStatus& s, const IndexHeader& h) {
  return s.identity.volume == h.dev && s.identity.index == h.ino;
}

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
  std::int64_t mtime = 0;     // and its time of change
  File idxWrite;
  std::shared_ptr<const UseLogFiles> files;
  UseLogTotals totals;
};
State st;

// The use log stays open between records. Before each append the path is looked up once more, so
// a file that was removed, replaced or turned into something else is handled as before: the next
// record makes a new file, or is lost with the same console lines.
struct OpenUseLog {
  File file;
  platform::FileIdentity identity;

  void Close() { file.Close(); }
  bool StillThere(const std::optional<FileStatus>& s) const {
    return file.IsOpen() && s && s->regular && s->identity == identity;
  }
  bool Open(const std::string& path) {
    Close();
    if (!config::CreateFileAndFolder(path) && !config::CreateFileAndFolder(path)) return false;
    for (int attempt = 0; attempt < 2 && !file.IsOpen(); ++attempt) {
      file = File::Open(path, OpenFor::ReadingAppending);
      if (!file.IsOpen())
        console::Line((attempt == 0 ? "Error opening file: " : "Error writing to file: ") + ErrnoText());
    }
    if (auto id = file.IsOpen() ? file.Identity() : std::nullopt) identity = *id;
    return file.IsOpen();
  }
};
OpenUseLog useLogFile;

std::string IndexPath() { return IndexPathFor(UseLogPath()); }

void RefreshFiles() { st.files = std::make_shared<const UseLogFiles>(UseLogPath(), IndexPath()); }

// A new index file with no entries (written beside and renamed over the old one, so that readers
// keep what they read), open for appending entries; not open when it cannot be written.
File NewIndexFile(const IndexHeader& header, const std::string& tmpPath) {
  File f = File::Open(tmpPath, OpenFor::Rewriting);
  if (f.IsOpen() && !f.WriteAt(&header, sizeof header, 0)) f.Close();
  return f;
}

void InstallIndex(File index, const std::string& tmpPath) {
  if (index.IsOpen() && !platform::MoveOver(tmpPath, IndexPath())) {
    index.Close();
    std::error_code ec;
    std::filesystem::remove(PathOf(tmpPath), ec);
  }
  st.idxWrite = std::move(index);
}

// The log holds no line any more (emptied, removed): the index starts again, its numbers after
// the lines that went away.
void ResetEmpty(const FileStatus* file) {
  ++st.generation;
  IndexHeader h;
  h.base = st.header.base + st.count;
  if (file) {
    h.dev = file->identity.volume;
    h.ino = file->identity.index;
  }
  st.header = h;
  const std::string tmp = IndexPath() + ".new";
  InstallIndex(NewIndexFile(h, tmp), tmp);
  st.count = st.covered = st.size = 0;
  st.mtime = file ? file->changedNs : 0;
  st.totals.Clear();
  st.ready = st.counted = st.known = true;
  RefreshFiles();
  indexReady.notify_all();
}

void StartScan(bool rebuild);

// The index as stored, when it still describes the file.
bool LoadIndex() {
  const std::string path = UseLogPath();
  File index = File::Open(IndexPath(), OpenFor::Updating);
  if (!index.IsOpen()) return false;
  IndexHeader h;
  const IndexHeader fresh;
  const auto indexSize = index.Size();
  bool ok = index.ReadAt(&h, sizeof h, 0) && std::memcmp(h.magic, fresh.magic, sizeof h.magic) == 0 && indexSize &&
            *indexSize >= sizeof h && (*indexSize - sizeof h) % sizeof(IndexEntry) == 0;
  st.header.base = ok ? h.base : st.header.base;  // keep the numbering going even when rebuilding
  const auto ls = platform::StatusOf(path);
  ok = ok && ls && ls->regular && IndexedFile(*ls, h);
  std::uint64_t count = ok ? (*indexSize - sizeof h) / sizeof(IndexEntry) : 0;
  std::uint64_t covered = 0;
  if (ok) {
    UseLogFiles files(path, IndexPath());
    std::vector<IndexEntry> last;
    if (count) {
      ok = ReadIndexEntries(index, count - 1, count, last);
      covered = ok ? last[0].offset + last[0].length + 1 : 0;
    }
    const std::uint64_t size = ls->size;
    std::string bytes;
    // The last line ends where the index says, and what follows is at most an unfinished line.
    ok = ok && covered <= size && (covered == 0 || (ReadAt(files.log, covered - 1, 1, bytes) && bytes == "\n"));
    ok = ok && size - covered <= (1u << 20) && ReadAt(files.log, covered, size - covered, bytes) &&
         bytes.find('\n') == std::string::npos;
  }
  if (!ok) return false;
  st.header = h;
  st.count = count;
  st.covered = covered;
  st.size = ls->size;
  st.mtime = ls->changedNs;
  st.idxWrite = std::move(index);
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
  const std::uint64_t at = sizeof(IndexHeader) + st.count * sizeof(IndexEntry);
  if (!st.idxWrite.IsOpen() || !st.idxWrite.WriteAt(e, bytes, at)) return false;
  st.count += n;
  return true;
}

// Indexes what another writer appended after the lines the index knows, when those still end
// where they did; false when they do not.
bool IndexAppended(const FileStatus& s) {
  const std::uint64_t size = s.size;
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
  st.mtime = s.changedNs;
  return true;
}

// The index and the sums still describe the file at the path; when they do not, they are made
// again from the file (a removed file is an empty log).
// `found` is what a look at the path found just now, or null when there is no file.
void CheckFileAgainst(const FileStatus* found) {
  if (!st.ready) return;  // a scan is on its way
  if (!found) {
    if (st.count || st.size || st.header.ino) ResetEmpty(nullptr);
    return;
  }
  const FileStatus& s = *found;
  const bool sameFile = IndexedFile(s, st.header);
  const std::uint64_t size = s.size;
  if (sameFile && size == st.size && s.changedNs == st.mtime) return;
  // Lines added at the end by another writer are indexed where they stand: the lines before
  // keep their numbers. Anything else is read again from the start.
  if (!(sameFile && size > st.size && IndexAppended(s))) StartScan(true);
}

void CheckFile() {
  const auto s = platform::StatusOf(UseLogPath());
  CheckFileAgainst(s ? &*s : nullptr);
}

// Reads the whole file for the sums (and, when rebuilding, the index). The file may grow
// meanwhile: the last stretch is read under the lock, so no record is missed or counted twice.
class Scan {
 public:
  Scan(std::uint64_t generation, bool rebuild, std::uint64_t base)
      : generation_(generation), rebuild_(rebuild), base_(base), tmp_(IndexPath() + ".new") {}

  void Run() {
    log_ = File::Open(UseLogPath(), OpenFor::Reading);
    header_.base = base_;
    if (rebuild_ && log_.IsOpen()) {  // no file, no index: the first record makes both
      if (auto id = log_.Identity()) {
        header_.dev = id->volume;
        header_.ino = id->index;
      }
      idx_ = NewIndexFile(header_, tmp_);
      if (!idx_.IsOpen()) console::Line("The use log's index could not be written: " + ErrnoText());
    }
    std::vector<char> buffer(4 << 20);
    while (log_.IsOpen()) {
      const std::int64_t n = log_.Read(buffer.data(), buffer.size());
      if (n <= 0) break;
      Eat(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
      if (Abandoned()) return Drop();
    }
    std::unique_lock lock(useLogMutex);
    if (st.generation != generation_) return Drop();
    while (log_.IsOpen()) {  // what was appended meanwhile
      const std::int64_t n = log_.Read(buffer.data(), buffer.size());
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
    log_.Close();
    if (idx_.IsOpen()) {
      idx_.Close();
      std::error_code ec;
      std::filesystem::remove(PathOf(tmp_), ec);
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
    if (idx_.IsOpen() && !entries_.empty()) {
      const std::size_t bytes = entries_.size() * sizeof(IndexEntry);
      const std::uint64_t at = sizeof(IndexHeader) + written_ * sizeof(IndexEntry);
      if (!idx_.WriteAt(entries_.data(), bytes, at)) idx_.Close();
    }
    written_ += entries_.size();
    entries_.clear();
  }
  // Under the lock, with the whole file read.
  void Finish() {
    const auto s = log_.IsOpen() ? log_.Status() : std::nullopt;
    if (rebuild_) {
      Flush();
      st.header = header_;
      InstallIndex(std::move(idx_), tmp_);
      if (!st.idxWrite.IsOpen() && log_.IsOpen())
        console::Line("The use log's index could not be written: " + ErrnoText());
      st.count = rows_;
      st.covered = pos_;
      st.size = pos_ + carry_.size();
      st.mtime = s ? s->changedNs : 0;
      st.ready = true;
      RefreshFiles();
    }
    st.totals = std::move(totals_);
    st.counted = true;
    log_.Close();
    indexReady.notify_all();
  }

  std::uint64_t generation_;
  bool rebuild_;
  std::uint64_t base_;
  std::string tmp_;
  File log_, idx_;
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
  bool ok = useLogFile.file.Write(bytes);
  if (!ok) {
    console::Line("Error writing to file: " + ErrnoText());
    ok = useLogFile.file.Write(bytes);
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
  const auto s = platform::StatusOf(path);
  CheckFileAgainst(s ? &*s : nullptr);
  std::optional<FileStatus> opened = s;
  if (!useLogFile.StillThere(s) && (!useLogFile.Open(path) || !(opened = useLogFile.file.Status()))) return;
  const FileStatus& f = *opened;
  // A file the index does not know yet, made empty: the first record's (after a removal).
  if (st.ready && f.size == 0 && st.count == 0 && (!IndexedFile(f, st.header) || !st.idxWrite.IsOpen())) {
    IndexHeader h;
    h.base = st.header.base;
    h.dev = f.identity.volume;
    h.ino = f.identity.index;
    st.header = h;
    const std::string tmp = IndexPath() + ".new";
    InstallIndex(NewIndexFile(h, tmp), tmp);
    st.size = st.covered = 0;
    st.mtime = f.changedNs;
    RefreshFiles();
  }
  const std::uint64_t offset = f.size;
  // A last line left without its line feed (an interrupted writer, a hand edit) would swallow
  // the first record; it is closed first so that it reads back as a line of its own.
  // Where the indexed lines end, the file ends with a line feed: looked at only when it does not.
  const bool indexedEnd = st.ready && IndexedFile(f, st.header) && offset == st.covered;
  std::string lastByte;
  const bool unfinished =
      offset > 0 && !indexedEnd && ReadAt(useLogFile.file, offset - 1, 1, lastByte) && lastByte != "\n";
  std::string bytes = unfinished ? "\n" : "";
  for (const auto& r : records) {
    bytes += r.line;
    bytes += '\n';
  }
  if (!WriteBytes(bytes)) return;
  const bool indexed = st.ready && IndexedFile(f, st.header) && offset == st.size;
  if (!indexed) return;  // a scan is on its way, or will be started by the next look
  std::vector<IndexEntry> entries;
  entries.reserve(records.size() + 1);
  std::uint64_t seq = st.header.base + st.count;
  if (unfinished) {
    std::string tail;
    LineFacts tailFacts;
    if (ReadAt(useLogFile.file, st.covered, offset - st.covered, tail)) tailFacts = DecodeLine(tail);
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
  const auto after = useLogFile.file.Status();
  st.covered = st.size = lineAt;
  if (after && after->size == st.size) st.mtime = after->changedNs;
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
  const auto s = platform::StatusOf(UseLogPath());
  return s ? s->size : 0;
}

void StartUseLog() {
  std::lock_guard lock(useLogMutex);
  EnsureKnown();
}

void WriteUsageRecord(UsageRecord record) {
  RecordLine line = EncodeRecordLine(StoredRecord(std::move(record)));
  AddRecord({std::move(line.text), std::move(line.facts)});
}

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
    File emptied = File::Open(path, OpenFor::Rewriting);
    if (emptied.IsOpen()) {
      const FileStatus s = emptied.Status().value_or(FileStatus{});
      emptied.Close();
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
bool CopyEntries(const File& in, std::uint64_t from, std::uint64_t to, std::uint64_t shift, File& out,
                 std::uint64_t& written) {
  std::vector<IndexEntry> block;
  for (std::uint64_t at = from; at < to; at += 65536) {
    if (!ReadIndexEntries(in, at, std::min(to, at + 65536), block)) return false;
    for (auto& e : block) e.offset -= shift;
    const std::size_t bytes = block.size() * sizeof(IndexEntry);
    const std::uint64_t pos = sizeof(IndexHeader) + written * sizeof(IndexEntry);
    if (!out.WriteAt(block.data(), bytes, pos)) return false;
    written += block.size();
  }
  return true;
}

// The sums of the complete lines in the bytes [0, to) of a file.
UseLogTotals CountLines(const File& log, std::uint64_t to) {
  UseLogTotals totals;
  std::vector<char> buffer(4 << 20);
  std::string carry;
  std::uint64_t at = 0;
  while (at < to) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), to - at));
    const std::int64_t n = log.ReadSomeAt(buffer.data(), want, at);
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

std::uint64_t EndOf(const File& idx, std::uint64_t row) {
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
  File log = File::Open(tmpLog, OpenFor::Rewriting);
  if (!log.IsOpen()) return "The use log could not be trimmed: " + ErrnoText();
  const auto ls = log.Identity().value_or(platform::FileIdentity{});
  IndexHeader h;
  h.dev = ls.volume;
  h.ino = ls.index;
  h.base = base + cut;
  File idx = NewIndexFile(h, tmpIdx);
  std::uint64_t written = 0;
  // `why` is taken before the clean-up, which may fail in its own way.
  auto fail = [&](const std::string& why) -> Error {
    std::error_code ec;
    log.Close();
    std::filesystem::remove(PathOf(tmpLog), ec);
    idx.Close();
    std::filesystem::remove(PathOf(tmpIdx), ec);
    return "The use log could not be trimmed: " + why;
  };
  if (!idx.IsOpen() || !CopyBytes(files->log, cutAt, end, log) ||
      !CopyEntries(files->idx, cut, count, cutAt, idx, written))
    return fail(ErrnoText());
  const UseLogTotals gone = CountLines(files->log, cutAt);
  log.Sync();
  // 3. What came meanwhile, then the new files take the old ones' places.
  std::lock_guard lock(useLogMutex);
  if (st.generation != generation || !st.ready || !st.counted) return fail("the log changed meanwhile");
  if (!CopyBytes(st.files->log, end, st.size, log) || !CopyEntries(st.files->idx, count, st.count, cutAt, idx, written))
    return fail(ErrnoText());
  log.Sync();
  idx.Sync();
  if (!platform::MoveOver(tmpLog, path)) return fail(ErrnoText());
  log.Close();
  InstallIndex(std::move(idx), tmpIdx);
  st.header = h;
  st.count -= cut;
  st.covered -= cutAt;
  st.size -= cutAt;
  if (const auto now = platform::StatusOf(path)) st.mtime = now->changedNs;
  st.totals.Subtract(gone);
  useLogFile.Close();
  RefreshFiles();
  return {};
}

}  // namespace vostek::monitor
