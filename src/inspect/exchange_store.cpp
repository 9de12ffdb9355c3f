#include "inspect/exchange_store.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <boost/json/array.hpp>
#include <boost/json/string.hpp>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>

#include "core/runlog.hpp"
#include "util/json.hpp"
#include "util/text.hpp"
#include "util/write_all.hpp"

namespace vostek::inspect {
namespace {

namespace bj = boost::json;

// Where each exchange's line lies in the file, and what the filters and the bounds look at.
struct Entry {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;  // with the line feed
  std::int64_t startedMs = 0;
  std::int64_t port = 0;
  std::string id;
};

struct Store {
  std::mutex mutex;
  std::string loadedPath;  // the file the entries describe
  bool loaded = false;
  std::vector<Entry> entries;  // in file order, which is the order the exchanges were stored
  std::uint64_t size = 0;
};

Store& TheStore() {
  static Store store;
  return store;
}

// A descriptor that closes itself.
struct Fd {
  int fd = -1;
  explicit Fd(int f = -1) : fd(f) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

bool ReadAt(int fd, std::uint64_t offset, std::uint64_t length, std::string& out) {
  out.resize(length);
  std::uint64_t done = 0;
  while (done < length) {
    ssize_t n = ::pread(fd, out.data() + done, length - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::uint64_t>(n);
  }
  return true;
}

// Header names and values are kept as Base64 too: a site may send any bytes in them.
bj::array HeaderList(const HeaderMap& map) {
  bj::array list;
  for (const auto& [name, values] : map) {
    for (const auto& v : values)
      list.emplace_back(bj::array{bj::string(text::Base64Encode(name)), bj::string(text::Base64Encode(v))});
  }
  return list;
}

HeaderMap HeadersFrom(const bj::array* list) {
  HeaderMap map;
  if (!list) return map;
  for (const auto& e : *list) {
    if (!e.is_array() || e.get_array().size() != 2 || !e.get_array()[0].is_string() || !e.get_array()[1].is_string())
      continue;
    std::string name, value;
    if (!text::Base64Decode(e.get_array()[0].get_string(), name)) continue;
    if (!text::Base64Decode(e.get_array()[1].get_string(), value)) continue;
    map[name].push_back(std::move(value));
  }
  return map;
}

std::string Bytes(const bj::object& o, std::string_view key) {
  std::string encoded, out;
  json::Read(o, key, encoded);
  if (!text::Base64Decode(encoded, out)) out.clear();
  return out;
}

std::int64_t Int(const bj::object& o, std::string_view key, std::int64_t fallback = 0) {
  std::int64_t v = fallback;
  json::Read(o, key, v);
  return v;
}

// Reads the entries of the file as it is: lines that are no exchange (a torn last line, a hand
// edit) are skipped but keep their place, so the offsets stay right.
void LoadLocked(Store& s, const std::string& path) {
  s.entries.clear();
  s.size = 0;
  s.loadedPath = path;
  s.loaded = true;
  Fd f(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (f.fd < 0) return;
  std::string chunk(1 << 20, '\0');
  std::string line;
  std::uint64_t offset = 0, lineStart = 0;
  for (;;) {
    ssize_t n = ::read(f.fd, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    std::string_view rest(chunk.data(), static_cast<std::size_t>(n));
    while (!rest.empty()) {
      const std::size_t end = rest.find('\n');
      if (end == std::string_view::npos) {
        line.append(rest);
        offset += rest.size();
        break;
      }
      line.append(rest.substr(0, end));
      offset += end + 1;
      rest.remove_prefix(end + 1);
      if (auto ex = ExchangeFromLine(line)) {
        s.entries.push_back({lineStart, offset - lineStart, ex->Pair.StartedUnixMs, ex->Pair.Port, std::move(ex->Id)});
      }
      line.clear();
      lineStart = offset;
    }
  }
  // A torn last line stays out of the entries; the next append starts after it.
  s.size = offset;
}

void EnsureLoadedLocked(Store& s) {
  std::string path = ExchangeStorePath();
  if (!s.loaded || s.loadedPath != path) LoadLocked(s, path);
}

// How many of the oldest entries go so that the rest keeps within the bounds.
std::size_t ExcessLocked(const Store& s, const ExchangeBounds& b, std::int64_t nowMs) {
  std::size_t drop = 0;
  const std::size_t n = s.entries.size();
  if (b.maxRecords > 0 && n > b.maxRecords) drop = n - b.maxRecords;
  if (b.maxAgeSeconds > 0) {
    const std::int64_t oldest = nowMs - b.maxAgeSeconds * 1000;
    while (drop < n && s.entries[drop].startedMs < oldest) ++drop;
  }
  if (b.maxBytes > 0) {
    std::uint64_t kept = 0;
    for (std::size_t i = drop; i < n; ++i) kept += s.entries[i].length;
    while (drop < n && kept > b.maxBytes) kept -= s.entries[drop++].length;
  }
  return drop;
}

// Writes the entries from `first` on into a new file and puts it in the store's place.
TrimResult RewriteFromLocked(Store& s, std::size_t first) {
  const std::string& path = s.loadedPath;
  const std::string temp = path + ".new";
  Fd in(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.fd < 0) return {0, "cannot read " + path + ": " + std::strerror(errno)};
  Fd out(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (out.fd < 0) return {0, "cannot write " + temp + ": " + std::strerror(errno)};
  std::vector<Entry> kept;
  std::uint64_t offset = 0;
  std::string line;
  for (std::size_t i = first; i < s.entries.size(); ++i) {
    Entry e = s.entries[i];
    if (!ReadAt(in.fd, e.offset, e.length, line) || !WriteAll(out.fd, line)) {
      const std::string why = std::strerror(errno);
      ::unlink(temp.c_str());
      return {0, "cannot rewrite " + path + ": " + why};
    }
    e.offset = offset;
    offset += e.length;
    kept.push_back(std::move(e));
  }
  if (::fsync(out.fd) != 0 || ::rename(temp.c_str(), path.c_str()) != 0) {
    const std::string why = std::strerror(errno);
    ::unlink(temp.c_str());
    return {0, "cannot replace " + path + ": " + why};
  }
  const std::size_t dropped = s.entries.size() - kept.size();
  s.entries = std::move(kept);
  s.size = offset;
  return {dropped, {}};
}

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

ExchangeBounds BuiltInExchangeBounds() { return {10000, 7 * 24 * 3600, 256ULL * 1024 * 1024}; }

std::string ExchangeLine(const StoredExchange& exchange) {
  const RequestResponsePair& p = exchange.Pair;
  bj::object o;
  o.emplace("id", exchange.Id);
  o.emplace("port", p.Port);
  o.emplace("started_ms", p.StartedUnixMs);
  o.emplace("start_time", p.StartTime);
  o.emplace("end_time", p.EndTime);
  o.emplace("method", p.Method);
  o.emplace("url", p.URL);
  o.emplace("request_version", p.RequestVersion);
  o.emplace("request_headers", HeaderList(p.RequestHeader));
  o.emplace("request_body", text::Base64Encode(p.RequestBody));
  o.emplace("request_body_length", p.RequestBodyLength);
  o.emplace("status_code", p.StatusCode);
  o.emplace("status_text", p.StatusText);
  o.emplace("response_version", p.ResponseVersion);
  o.emplace("response_headers", HeaderList(p.ResponseHeader));
  o.emplace("response_body", text::Base64Encode(p.ResponseBody));
  o.emplace("response_body_length", p.ResponseBodyLength);
  o.emplace("content_length", p.ContentLength);
  o.emplace("response_time", p.ResponseTime);
  o.emplace("blocked_ms", p.BlockedMs);
  o.emplace("connect_ms", p.ConnectMs);
  o.emplace("send_ms", p.SendMs);
  o.emplace("wait_ms", p.WaitMs);
  o.emplace("receive_ms", p.ReceiveMs);
  return json::Encode(o);
}

std::optional<StoredExchange> ExchangeFromLine(std::string_view line) {
  auto v = json::Parse(line);
  if (!v || !v->is_object()) return std::nullopt;
  const bj::object& o = v->get_object();
  StoredExchange ex;
  json::Read(o, "id", ex.Id);
  if (ex.Id.empty()) return std::nullopt;
  RequestResponsePair& p = ex.Pair;
  p.Port = Int(o, "port");
  p.StartedUnixMs = Int(o, "started_ms");
  json::Read(o, "start_time", p.StartTime);
  json::Read(o, "end_time", p.EndTime);
  json::Read(o, "method", p.Method);
  json::Read(o, "url", p.URL);
  p.RequestVersion = static_cast<unsigned>(Int(o, "request_version", 11));
  p.RequestHeader = HeadersFrom(json::ArrayAt(o, "request_headers"));
  p.RequestBody = Bytes(o, "request_body");
  p.RequestBodyLength = static_cast<std::uint64_t>(std::max<std::int64_t>(0, Int(o, "request_body_length")));
  p.StatusCode = Int(o, "status_code");
  json::Read(o, "status_text", p.StatusText);
  p.ResponseVersion = static_cast<unsigned>(Int(o, "response_version", 11));
  p.ResponseHeader = HeadersFrom(json::ArrayAt(o, "response_headers"));
  p.ResponseBody = Bytes(o, "response_body");
  p.ResponseBodyLength = static_cast<std::uint64_t>(std::max<std::int64_t>(0, Int(o, "response_body_length")));
  p.ContentLength = Int(o, "content_length", -1);
  p.ResponseTime = Int(o, "response_time");
  p.BlockedMs = Int(o, "blocked_ms", -1);
  p.ConnectMs = Int(o, "connect_ms", -1);
  p.SendMs = Int(o, "send_ms");
  p.WaitMs = Int(o, "wait_ms");
  p.ReceiveMs = Int(o, "receive_ms");
  // A length below what is kept would claim a cut that never happened.
  p.RequestBodyLength = std::max<std::uint64_t>(p.RequestBodyLength, p.RequestBody.size());
  p.ResponseBodyLength = std::max<std::uint64_t>(p.ResponseBodyLength, p.ResponseBody.size());
  return ex;
}

std::string ExchangeStorePath() { return runlog::getLogFilePath() + "http_exchanges.log"; }

void StoreExchange(const StoredExchange& exchange) {
  std::string line = ExchangeLine(exchange) + "\n";
  Store& s = TheStore();
  std::lock_guard lock(s.mutex);
  EnsureLoadedLocked(s);
  const std::string& path = s.loadedPath;
  // Like http_logs.log: the logs folder is made at start-up, not here.
  Fd f(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
  if (f.fd < 0) return;
  struct stat st {};
  if (::fstat(f.fd, &st) != 0) return;
  std::uint64_t offset = static_cast<std::uint64_t>(st.st_size);
  // A file changed behind our back (emptied or cut by hand) is read again.
  if (offset != s.size) {
    LoadLocked(s, path);
    offset = s.size;
  }
  // A torn last line is closed first so that the new line stands on its own.
  if (offset > 0) {
    char last = '\n';
    if (::pread(f.fd, &last, 1, static_cast<off_t>(offset - 1)) == 1 && last != '\n') {
      if (!WriteAll(f.fd, "\n")) return;
      offset += 1;
    }
  }
  if (!WriteAll(f.fd, line)) return;
  s.entries.push_back({offset, line.size(), exchange.Pair.StartedUnixMs, exchange.Pair.Port, exchange.Id});
  s.size = offset + line.size();

  // Rewritten only once the store is half over a bound, then trimmed to the bounds: a rewrite
  // copies the whole store under the lock, so at thousands of exchanges a second a tenth's slack
  // made it the inspection port's largest cost.
  const ExchangeBounds b = BuiltInExchangeBounds();
  const ExchangeBounds slack{b.maxRecords + b.maxRecords / 2, b.maxAgeSeconds + b.maxAgeSeconds / 2,
                             b.maxBytes + b.maxBytes / 2};
  const std::int64_t now = NowMs();
  if (ExcessLocked(s, slack, now) > 0) {
    ::close(f.fd);
    f.fd = -1;
    (void)RewriteFromLocked(s, ExcessLocked(s, b, now));
  }
}

TrimResult TrimExchanges(const ExchangeBounds& bounds, std::int64_t nowUnixMs) {
  Store& s = TheStore();
  std::lock_guard lock(s.mutex);
  EnsureLoadedLocked(s);
  const std::size_t drop = ExcessLocked(s, bounds, nowUnixMs);
  if (drop == 0) return {};
  return RewriteFromLocked(s, drop);
}

std::vector<StoredExchange> ReadExchanges(std::int64_t port, std::int64_t fromUnixMs, std::int64_t toUnixMs) {
  std::vector<Entry> chosen;
  std::shared_ptr<Fd> f;
  {
    Store& s = TheStore();
    std::lock_guard lock(s.mutex);
    EnsureLoadedLocked(s);
    for (const Entry& e : s.entries) {
      if (port != 0 && e.port != port) continue;
      if (fromUnixMs != 0 && e.startedMs < fromUnixMs) continue;
      if (toUnixMs != 0 && e.startedMs > toUnixMs) continue;
      chosen.push_back(e);
    }
    // Opened under the lock: a trim that replaces the file later leaves this one readable as it
    // was, so the offsets taken here stay right.
    f = std::make_shared<Fd>(::open(s.loadedPath.c_str(), O_RDONLY | O_CLOEXEC));
  }
  std::vector<StoredExchange> out;
  if (f->fd < 0) return out;
  std::string line;
  for (const Entry& e : chosen) {
    if (!ReadAt(f->fd, e.offset, e.length, line)) continue;
    if (auto ex = ExchangeFromLine(line)) out.push_back(std::move(*ex));
  }
  std::stable_sort(out.begin(), out.end(), [](const StoredExchange& a, const StoredExchange& b) {
    return a.Pair.StartedUnixMs < b.Pair.StartedUnixMs;
  });
  return out;
}

std::optional<StoredExchange> FindExchange(const std::string& id) {
  Entry found;
  Fd f;
  {
    Store& s = TheStore();
    std::lock_guard lock(s.mutex);
    EnsureLoadedLocked(s);
    auto it = std::find_if(s.entries.rbegin(), s.entries.rend(), [&](const Entry& e) { return e.id == id; });
    if (it == s.entries.rend()) return std::nullopt;
    found = *it;
    f.fd = ::open(s.loadedPath.c_str(), O_RDONLY | O_CLOEXEC);
  }
  std::string line;
  if (f.fd < 0 || !ReadAt(f.fd, found.offset, found.length, line)) return std::nullopt;
  return ExchangeFromLine(line);
}

Error ClearExchanges() {
  Store& s = TheStore();
  std::lock_guard lock(s.mutex);
  EnsureLoadedLocked(s);
  Fd f(::open(s.loadedPath.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
  if (f.fd < 0 && errno != ENOENT) return "cannot empty " + s.loadedPath + ": " + std::strerror(errno);
  s.entries.clear();
  s.size = 0;
  return {};
}

ExchangeStoreSize ExchangeStoreSizeNow() {
  Store& s = TheStore();
  std::lock_guard lock(s.mutex);
  EnsureLoadedLocked(s);
  return {s.entries.size(), s.size};
}

}  // namespace vostek::inspect
