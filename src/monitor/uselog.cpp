#include "monitor/uselog.hpp"

#include <fcntl.h>
#include <openssl/rand.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <random>
#include <vector>

#include "config/files.hpp"
#include "monitor/monitor_client.hpp"
#include "util/console.hpp"
#include "util/json.hpp"
#include "util/runlog.hpp"
#include "util/text.hpp"

namespace vostek::monitor {
namespace {

// Serializes appends, read-backs and the emptying of the use log.
std::mutex useLogMutex;

namespace bj = boost::json;

// The read-back state of the use log, kept in step with the file so that a record costs the
// same whatever the size of the log. The file is read once (at the first use) and after that
// only appended to by this module.
//
// Each line is kept as its read-back JSON text (keys in ascending byte order at every level),
// cut where "key" and "rowIndex" belong, so that the whole list is assembled by concatenation.
struct CachedLine {
  std::string beforeKey;    // members whose key sorts before "key"
  std::string beforeRow;    // members between "key" and "rowIndex"
  std::string afterRow;     // members after "rowIndex"
};

// Lines are kept in sealed chunks that never change again plus one open chunk, so that a reader
// takes a snapshot under the lock in time independent of the log's size (pointer copies and at
// most one chunk of lines) and assembles the list after releasing it: a record being written
// never waits for a large list being built.
constexpr size_t kChunkLines = 1024;
using Chunk = std::vector<CachedLine>;

struct UseLogCache {
  bool loaded = false;
  std::vector<std::shared_ptr<const Chunk>> sealed;  // kChunkLines lines each, oldest first
  Chunk open;                                       // the newest lines, fewer than kChunkLines
  std::string tail;  // bytes after the file's last line feed

  size_t size() const { return sealed.size() * kChunkLines + open.size(); }
  void push(CachedLine line) {
    open.push_back(std::move(line));
    if (open.size() == kChunkLines) {
      sealed.push_back(std::make_shared<const Chunk>(std::move(open)));
      open = Chunk();
      open.reserve(kChunkLines);
    }
  }
};

struct Snapshot {
  std::vector<std::shared_ptr<const Chunk>> sealed;
  Chunk open;
  size_t size() const { return sealed.size() * kChunkLines + open.size(); }
  const CachedLine& at(size_t row) const {
    size_t c = row / kChunkLines;
    return c < sealed.size() ? (*sealed[c])[row % kChunkLines] : open[row - sealed.size() * kChunkLines];
  }
};

UseLogCache cache;  // guarded by useLogMutex

void AppendSorted(std::string& out, const bj::value& v);

void AppendMember(std::string& out, std::string_view key, const bj::value& v) {
  if (!out.empty()) out += ',';
  json::AppendQuoted(out, key);
  out += ':';
  AppendSorted(out, v);
}

std::vector<const bj::key_value_pair*> SortedMembers(const bj::object& o) {
  std::vector<const bj::key_value_pair*> members;
  members.reserve(o.size());
  for (const auto& kv : o) members.push_back(&kv);
  std::stable_sort(members.begin(), members.end(),
                   [](auto* a, auto* b) { return std::string_view(a->key()) < std::string_view(b->key()); });
  return members;
}

// JSON text of a value whose objects are written with their keys in ascending byte order.
void AppendSorted(std::string& out, const bj::value& v) {
  if (v.is_object()) {
    out += '{';
    std::string inner;
    for (auto* kv : SortedMembers(v.get_object())) AppendMember(inner, kv->key(), kv->value());
    out += inner;
    out += '}';
  } else if (v.is_array()) {
    out += '[';
    bool first = true;
    for (const auto& e : v.get_array()) {
      if (!first) out += ',';
      first = false;
      AppendSorted(out, e);
    }
    out += ']';
  } else {
    out += json::Encode(v);
  }
}

CachedLine ReadBackLine(std::string_view line) {
  CachedLine cached;
  auto parsed = json::Parse(line);
  if (!parsed || !parsed->is_object()) return cached;  // listed with "rowIndex" alone
  for (auto* kv : SortedMembers(parsed->get_object())) {
    std::string_view key = kv->key();
    if (key == "rowIndex" || key == "key") continue;  // set by the read-back itself
    std::string& part = key < "key" ? cached.beforeKey : key < "rowIndex" ? cached.beforeRow : cached.afterRow;
    AppendMember(part, key, kv->value());
  }
  return cached;
}

// Adds the complete lines of newly known file content; what follows the last line feed stays
// in the tail until its line feed arrives.
void TakeContent(std::string_view content) {
  std::string joined;
  if (!cache.tail.empty()) {
    joined = cache.tail + std::string(content);
    content = joined;
  }
  size_t start = 0;
  for (size_t lf; (lf = content.find('\n', start)) != std::string_view::npos; start = lf + 1)
    cache.push(ReadBackLine(content.substr(start, lf - start)));
  cache.tail = std::string(content.substr(start));
}

void EnsureLoaded() {
  if (cache.loaded) return;
  cache = UseLogCache{};
  cache.loaded = true;
  std::string content;
  if (config::ReadWholeFile(UseLogPath(), content)) TakeContent(content);
}

std::string ErrnoText() { return std::strerror(errno); }

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Appends bytes to the use log in one write; false when they were not stored.
bool AppendToFile(const std::string& bytes) {
  const std::string path = UseLogPath();
  if (!config::CreateDir(path) && !config::CreateDir(path)) return false;
  int fd = -1;
  for (int attempt = 0; attempt < 2 && fd < 0; ++attempt) {
    fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) console::Line((attempt == 0 ? "Error opening file: " : "Error writing to file: ") + ErrnoText());
  }
  if (fd < 0) return false;
  bool ok = WriteAll(fd, bytes);
  if (!ok) {
    console::Line("Error writing to file: " + ErrnoText());
    ok = WriteAll(fd, bytes);
  }
  ::close(fd);
  return ok;
}

std::string FlowString(std::int64_t flows) {
  char buf[64];
  if (flows > 1073741824) std::snprintf(buf, sizeof buf, "%.2f GB", static_cast<double>(flows) / 1073741824.0);
  else if (flows > 1048576) std::snprintf(buf, sizeof buf, "%.2f MB", static_cast<double>(flows) / 1048576.0);
  else if (flows <= 1024) std::snprintf(buf, sizeof buf, "%lld B", static_cast<long long>(flows));
  else std::snprintf(buf, sizeof buf, "%.2f KB", static_cast<double>(flows) / 1024.0);
  return buf;
}

// A map value is written with its keys in ascending byte order; other values as they are.
bj::value SortedTopLevel(bj::value v) {
  if (!v.is_object()) return v;
  bj::object sorted;
  for (auto* kv : SortedMembers(v.get_object())) sorted[kv->key()] = kv->value();
  return sorted;
}

}  // namespace

std::string UseLogPath() { return runlog::getLogFilePath() + "use.log"; }

std::string GetUuid() {
  unsigned char b[16];
  if (RAND_bytes(b, sizeof b) != 1) {
    thread_local std::mt19937_64 gen{std::random_device{}()};
    for (auto& c : b) c = static_cast<unsigned char>(gen());
  }
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += hex[b[i] >> 4];
    out += hex[b[i] & 0xF];
  }
  return out;
}

std::string TimesZt() { return text::LocalTime("%Y-%m-%d %H:%M:%S %Z"); }

std::int64_t GetNowInt() { return static_cast<std::int64_t>(std::time(nullptr)); }

std::string LogDataJson(std::int64_t code, std::int64_t port, std::int64_t duration, std::int64_t flows,
                        const std::string& status, const std::string& host, bj::object detail,
                        const std::string& url, const std::string& protocol,
                        const std::string& troubleshooting, bj::value result) {
  if (flows < 0) flows = 0;
  bj::object r;
  r["uuid"] = GetUuid();
  r["code"] = code;
  r["url"] = url.empty() ? host : url;
  r["host"] = host;
  r["port"] = port;
  r["status"] = status;
  r["time"] = duration > 0 ? std::to_string(duration) + " ms" : std::string();
  r["peer_proxy"] = "-";
  r["use_protocol"] = protocol;
  r["troubleshooting"] = troubleshooting.empty() ? std::string("-") : troubleshooting;
  r["use_time"] = TimesZt();
  r["bandwidth"] = flows > 0 ? std::to_string(flows) + " B" : std::string();
  r["flows"] = flows;
  r["flow_string"] = FlowString(flows);
  r["result"] = SortedTopLevel(std::move(result));
  r["create_at"] = GetNowInt();
  r["detail"] = SortedTopLevel(bj::value(std::move(detail)));
  return json::Encode(r);
}

void SendMsg(std::int64_t code, std::int64_t port, std::int64_t duration, std::int64_t flows,
             const std::string& status, const std::string& host, bj::object detail, const std::string& url,
             const std::string& protocol, const std::string& troubleshooting, bj::value result) {
  DealUseLog(LogDataJson(code, port, duration, flows, status, host, std::move(detail), url, protocol,
                         troubleshooting, std::move(result)));
  // The monitoring client is told outside useLogMutex: its writer takes that lock to read
  // the list, and a record never waits for the page.
  if (!HasClient()) {
    console::Line("no client");
    return;
  }
  NotifyUseLogChanged();
}

void DealUseLog(const std::string& recordJson) {
  std::lock_guard lock(useLogMutex);
  EnsureLoaded();
  // A last line left without its line feed (an interrupted writer, a hand edit) would swallow
  // this record; it is closed first so that it reads back as one damaged line of its own.
  std::string bytes = cache.tail.empty() ? recordJson + "\n" : "\n" + recordJson + "\n";
  if (AppendToFile(bytes)) TakeContent(bytes);
}

std::string UseLogListJson() {
  Snapshot snap;
  {
    std::lock_guard lock(useLogMutex);
    EnsureLoaded();
    snap.sealed = cache.sealed;
    snap.open = cache.open;
  }
  const size_t n = snap.size();
  size_t total = 2;
  for (size_t row = 0; row < n; ++row) {
    const CachedLine& l = snap.at(row);
    total += l.beforeKey.size() + l.beforeRow.size() + l.afterRow.size() + 48;
  }
  std::string out;
  out.reserve(total);
  out += '[';
  for (size_t key = 0; key < n; ++key) {
    size_t row = n - 1 - key;
    const CachedLine& l = snap.at(row);
    if (key) out += ',';
    out += '{';
    if (!l.beforeKey.empty()) {
      out += l.beforeKey;
      out += ',';
    }
    out += "\"key\":";
    out += std::to_string(key);
    if (!l.beforeRow.empty()) {
      out += ',';
      out += l.beforeRow;
    }
    out += ",\"rowIndex\":";
    out += std::to_string(row);
    if (!l.afterRow.empty()) {
      out += ',';
      out += l.afterRow;
    }
    out += '}';
  }
  out += ']';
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

void ClearUseLog() {
  bool refilled = false;
  {
    std::lock_guard lock(useLogMutex);
    const std::string path = UseLogPath();
    config::CreateDir(path);
    int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
    else console::Line("Error opening file: " + ErrnoText());
    cache = UseLogCache{};
    cache.loaded = fd >= 0;  // when the file could not be emptied, read it again next time
  }
  DiscardPending();
  {
    std::lock_guard lock(useLogMutex);
    refilled = cache.loaded && cache.size() != 0;
  }
  // A record that arrived between the emptying and the discard must still reach the page.
  if (refilled && HasClient()) NotifyUseLogChanged();
}

}  // namespace vostek::monitor
