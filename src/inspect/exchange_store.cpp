#include "inspect/exchange_store.hpp"

#include <algorithm>
#include <boost/json/array.hpp>
#include <boost/json/string.hpp>
#include <filesystem>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>

#include "core/runlog.hpp"
#include "platform/appended_file.hpp"
#include "util/json.hpp"
#include "util/text.hpp"
#include "util/fs_path.hpp"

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
  // The lengths of the entries before this one added up, from when the file was read: the bytes
  // of a run of entries are a difference, not a sum over thousands for every stored exchange.
  std::uint64_t lengthsBefore = 0;
};

// The entry for the next line of the store.
void AddEntry(std::vector<Entry>& entries, Entry e) {
  e.lengthsBefore = entries.empty() ? 0 : entries.back().lengthsBefore + entries.back().length;
  entries.push_back(std::move(e));
}

struct Store {
  std::mutex mutex;
  std::string loadedPath;  // the file the entries describe
  bool loaded = false;
  std::vector<Entry> entries;  // in file order, which is the order the exchanges were stored
  std::uint64_t size = 0;      // of the file once the writer has written out what it holds
  bool tornTail = false;       // the file ends inside a line that is no exchange
  // Kept open and written a few lines at a time: opening, checking, writing and closing the file
  // for each exchange was a good part of what the inspection port spent on it. Whatever reads
  // the file settles the store first. Closed until the next exchange opens it.
  AppendedFile file;
  std::chrono::steady_clock::time_point settledAt;
};

// How often storing looks at the file: one deleted or changed behind the store's back is found
// within this time, not when the exchanges are next read.
constexpr auto kLookAtFileEvery = std::chrono::seconds(1);

Store& TheStore() {
  static Store store;
  return store;
}

using platform::File;
using platform::OpenFor;

bool ReadAt(File& file, std::uint64_t offset, std::uint64_t length, std::string& out) {
  out.resize(length);
  return file.ReadAt(out.data(), length, offset);
}

// Header names and values are kept as Base64 too: a site may send any bytes in them.
bj::array HeaderList(const HeaderMap& map) {
  bj::array list;
  list.reserve(map.size());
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
  File f = File::Open(path, OpenFor::Reading);
  if (!f.IsOpen()) return;
  std::string chunk(1 << 20, '\0');
  std::string line;
  std::uint64_t offset = 0, lineStart = 0;
  for (;;) {
    std::int64_t n = f.Read(chunk.data(), chunk.size());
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
        AddEntry(s.entries, {lineStart, offset - lineStart, ex->Pair.StartedUnixMs, ex->Pair.Port, std::move(ex->Id)});
      }
      line.clear();
      lineStart = offset;
    }
  }
  // A torn last line stays out of the entries; the next append closes it first.
  s.size = offset;
  s.tornTail = lineStart < offset;
}

void EnsureLoadedLocked(Store& s) {
  std::string path = ExchangeStorePath();
  if (s.loaded && s.loadedPath == path) return;
  s.file.LetGo();
  LoadLocked(s, path);
}

// Opens the store's file for the writer; a file changed since it was read is read again.
bool OpenForAppendLocked(Store& s) {
  // Like http_logs.log: the logs folder is made at start-up, not here.
  if (s.file.Open(s.loadedPath)) return false;
  std::error_code ec;
  const auto size = std::filesystem::file_size(PathOf(s.loadedPath), ec);
  if (!ec && static_cast<std::uint64_t>(size) != s.size) LoadLocked(s, s.loadedPath);
  return true;
}

// Has the writer write out what it holds and makes sure the entries still describe the file:
// one deleted or replaced behind our back is read again (and the next exchange opens the file
// under its name), one emptied, cut or added to is read again. Run before the file is read or
// replaced.
void SettleLocked(Store& s) {
  EnsureLoadedLocked(s);
  s.file.Flush();
  s.settledAt = std::chrono::steady_clock::now();
  const bool sameFile = !s.file.IsOpen() || s.file.StillNamed();
  if (!sameFile) s.file.LetGo();
  std::error_code ec;
  const auto named = std::filesystem::file_size(PathOf(s.loadedPath), ec);
  const std::uint64_t size = ec ? 0 : static_cast<std::uint64_t>(named);
  if (!sameFile || size != s.size) LoadLocked(s, s.loadedPath);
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
  if (b.maxBytes > 0 && drop < n) {
    const std::uint64_t all = s.entries.back().lengthsBefore + s.entries.back().length;
    if (all - s.entries[drop].lengthsBefore > b.maxBytes) {
      // The first entry from which on the rest fits.
      const std::uint64_t from = all - b.maxBytes;
      drop = static_cast<std::size_t>(
          std::lower_bound(s.entries.begin() + static_cast<std::ptrdiff_t>(drop), s.entries.end(), from,
                           [](const Entry& e, std::uint64_t v) { return e.lengthsBefore < v; }) -
          s.entries.begin());
    }
  }
  return drop;
}

// Writes the entries from `first` on into a new file and puts it in the store's place. Run on a
// settled store.
TrimResult RewriteFromLocked(Store& s, std::size_t first) {
  const std::string& path = s.loadedPath;
  const std::string temp = path + ".new";
  File in = File::Open(path, OpenFor::Reading);
  if (!in.IsOpen()) return {0, "cannot read " + path + ": " + platform::LastSystemError()};
  File out = File::Open(temp, OpenFor::Rewriting);
  if (!out.IsOpen()) return {0, "cannot write " + temp + ": " + platform::LastSystemError()};
  std::error_code ec;
  std::vector<Entry> kept;
  std::uint64_t offset = 0;
  // Copied in runs of neighbouring lines: only the lines that are no exchange break a run.
  for (std::size_t i = first; i < s.entries.size();) {
    std::size_t end = i + 1;
    while (end < s.entries.size() && s.entries[end].offset == s.entries[end - 1].offset + s.entries[end - 1].length)
      ++end;
    const Entry& last = s.entries[end - 1];
    if (!CopyBytes(in, s.entries[i].offset, last.offset + last.length, out)) {
      const std::string why = platform::LastSystemError();
      std::filesystem::remove(PathOf(temp), ec);
      return {0, "cannot rewrite " + path + ": " + why};
    }
    for (; i < end; ++i) {
      Entry e = s.entries[i];
      e.offset = offset;
      offset += e.length;
      kept.push_back(std::move(e));
    }
  }
  std::string why;
  if (!out.Sync() || !platform::MoveOver(temp, path)) {
    why = platform::LastSystemError();
    std::filesystem::remove(PathOf(temp), ec);
    return {0, "cannot replace " + path + ": " + why};
  }
  const std::size_t dropped = s.entries.size() - kept.size();
  s.entries = std::move(kept);
  s.size = offset;
  s.tornTail = false;
  s.file.LetGo();  // it is the replaced file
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
  o.reserve(24);  // every field below: built once per exchange, never grown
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
  if (std::chrono::steady_clock::now() - s.settledAt >= kLookAtFileEvery) SettleLocked(s);
  EnsureLoadedLocked(s);
  if (!s.file.IsOpen() && !OpenForAppendLocked(s)) return;
  // A torn last line is closed first so that the new line stands on its own.
  if (s.tornTail) {
    s.file.Append("\n");
    s.size += 1;
    s.tornTail = false;
  }
  const std::uint64_t offset = s.size;
  s.file.Append(line);
  AddEntry(s.entries, {offset, line.size(), exchange.Pair.StartedUnixMs, exchange.Pair.Port, exchange.Id});
  s.size = offset + line.size();

  // Rewritten only once the store is half over a bound, then trimmed to the bounds: a rewrite
  // copies the whole store under the lock, so at thousands of exchanges a second a tenth's slack
  // made it the inspection port's largest cost.
  const ExchangeBounds b = BuiltInExchangeBounds();
  const ExchangeBounds slack{b.maxRecords + b.maxRecords / 2, b.maxAgeSeconds + b.maxAgeSeconds / 2,
                             b.maxBytes + b.maxBytes / 2};
  const std::int64_t now = NowMs();
  if (ExcessLocked(s, slack, now) > 0) {
    SettleLocked(s);
    (void)RewriteFromLocked(s, ExcessLocked(s, b, now));
  }
}

TrimResult TrimExchanges(const ExchangeBounds& bounds, std::int64_t nowUnixMs) {
  Store& s = TheStore();
  std::lock_guard lock(s.mutex);
  SettleLocked(s);
  const std::size_t drop = ExcessLocked(s, bounds, nowUnixMs);
  if (drop == 0) return {};
  return RewriteFromLocked(s, drop);
}

ExchangeReader::ExchangeReader(File file, std::vector<Place> places)
    : file_(std::move(file)), places_(std::move(places)) {}

std::optional<StoredExchange> ExchangeReader::Next() {
  while (file_.IsOpen() && next_ < places_.size()) {
    const Place& at = places_[next_++];
    if (!ReadAt(file_, at.offset, at.length, line_)) continue;
    if (auto ex = ExchangeFromLine(line_)) return ex;
  }
  return std::nullopt;
}

ExchangeReader OpenExchangeReader(std::int64_t port, std::int64_t fromUnixMs, std::int64_t toUnixMs) {
  struct Chosen {
    ExchangeReader::Place place;
    std::int64_t startedMs;
  };
  std::vector<Chosen> chosen;
  File file;
  {
    Store& s = TheStore();
    std::lock_guard lock(s.mutex);
    SettleLocked(s);
    for (const Entry& e : s.entries) {
      if (port != 0 && e.port != port) continue;
      if (fromUnixMs != 0 && e.startedMs < fromUnixMs) continue;
      if (toUnixMs != 0 && e.startedMs > toUnixMs) continue;
      chosen.push_back({{e.offset, e.length}, e.startedMs});
    }
    // Opened under the lock: a trim that replaces the file later leaves this one readable as it
    // was, so the offsets taken here stay right.
    file = File::Open(s.loadedPath, OpenFor::Reading);
  }
  // Oldest first; exchanges that began in the same millisecond stay in the order they were stored.
  std::stable_sort(chosen.begin(), chosen.end(),
                   [](const Chosen& a, const Chosen& b) { return a.startedMs < b.startedMs; });
  std::vector<ExchangeReader::Place> places;
  places.reserve(chosen.size());
  for (const Chosen& c : chosen) places.push_back(c.place);
  return ExchangeReader(std::move(file), std::move(places));
}

std::vector<StoredExchange> ReadExchanges(std::int64_t port, std::int64_t fromUnixMs, std::int64_t toUnixMs) {
  ExchangeReader reader = OpenExchangeReader(port, fromUnixMs, toUnixMs);
  std::vector<StoredExchange> out;
  while (auto ex = reader.Next()) out.push_back(std::move(*ex));
  return out;
}

std::optional<StoredExchange> FindExchange(const std::string& id) {
  Entry found;
  File f;
  {
    Store& s = TheStore();
    std::lock_guard lock(s.mutex);
    SettleLocked(s);
    auto it = std::find_if(s.entries.rbegin(), s.entries.rend(), [&](const Entry& e) { return e.id == id; });
    if (it == s.entries.rend()) return std::nullopt;
    found = *it;
    f = File::Open(s.loadedPath, OpenFor::Reading);
  }
  std::string line;
  if (!f.IsOpen() || !ReadAt(f, found.offset, found.length, line)) return std::nullopt;
  return ExchangeFromLine(line);
}

Error ClearExchanges() {
  Store& s = TheStore();
  std::lock_guard lock(s.mutex);
  SettleLocked(s);
  File f = File::Open(s.loadedPath, OpenFor::Overwriting);
  std::error_code ec;
  const std::string why = f.IsOpen() ? "" : platform::LastSystemError();
  if (!f.IsOpen() && std::filesystem::exists(PathOf(s.loadedPath), ec)) return "cannot empty " + s.loadedPath + ": " + why;
  s.entries.clear();
  s.size = 0;
  s.tornTail = false;
  return {};
}

ExchangeStoreSize ExchangeStoreSizeNow() {
  Store& s = TheStore();
  std::lock_guard lock(s.mutex);
  SettleLocked(s);
  return {s.entries.size(), s.size};
}

}  // namespace vostek::inspect
