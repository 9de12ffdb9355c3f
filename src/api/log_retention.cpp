#include "api/log_retention.hpp"

#include <boost/json/object.hpp>
#include <charconv>
#include <chrono>
#include <ctime>
#include <mutex>
#include <thread>

#include "core/user_settings.hpp"
#include "inspect/capture.hpp"
#include "inspect/exchange_store.hpp"
#include "monitor/uselog.hpp"
#include "platform/console.hpp"
#include "util/json.hpp"
#include "util/text.hpp"

namespace vostek::api {
namespace {

namespace bj = boost::json;

struct Field {
  const char* key;
  const char* label;  // as the settings page names the field
  std::int64_t RetentionLimits::*limit;
  bool useLog;
};
constexpr Field kFields[] = {
    {"use_log_keep_records", "Use log: Records to keep", &RetentionLimits::records, true},
    {"use_log_keep_days", "Use log: Days to keep", &RetentionLimits::days, true},
    {"use_log_keep_mb", "Use log: Megabytes to keep", &RetentionLimits::mb, true},
    {"capture_log_keep_records", "Capture file: Records to keep", &RetentionLimits::records, false},
    {"capture_log_keep_days", "Capture file: Days to keep", &RetentionLimits::days, false},
    {"capture_log_keep_mb", "Capture file: Megabytes to keep", &RetentionLimits::mb, false},
};

std::int64_t& LimitOf(Retention& r, const Field& f) {
  RetentionLimits* limits = f.useLog ? &r.useLog : &r.captureLog;
  return limits->*f.limit;
}

std::mutex retentionMutex;  // guards current and loaded
Retention current;
bool loaded = false;
std::mutex applyMutex;  // one trimming pass at a time

Retention Load() {
  std::lock_guard lock(retentionMutex);
  if (!loaded) {
    loaded = true;
    const bj::object settings = core::ReadUserSettings();
    for (const Field& f : kFields) {
      std::int64_t v = 0;
      json::Read(settings, f.key, v);
      LimitOf(current, f) = v > 0 ? v : 0;
    }
  }
  return current;
}

constexpr std::int64_t kMiB = 1024 * 1024;

// The first line at or after `from` whose entry passes `keep`, scanning towards the newest.
template <typename Keep>
std::uint64_t FirstKept(const monitor::UseLogReader& r, Keep keep) {
  std::vector<monitor::IndexEntry> block;
  for (std::uint64_t at = 0; at < r.Count(); at += 65536) {
    if (!r.Entries(at, std::min(r.Count(), at + 65536), block)) return 0;
    for (std::size_t i = 0; i < block.size(); ++i)
      if (keep(block[i])) return at + i;
  }
  return r.Count();
}

// The sequence number from which the use log is kept under the limits (slack: a tenth over).
std::uint64_t UseLogKeepFrom(const RetentionLimits& l, bool exact) {
  monitor::UseLogReader r = monitor::OpenUseLogReader();
  const std::uint64_t n = r.Count();
  std::uint64_t keep = 0;  // first kept line
  if (l.records > 0) {
    const auto limit = static_cast<std::uint64_t>(l.records);
    if (n > limit && (exact || n - limit > limit / 10)) keep = std::max(keep, n - limit);
  }
  if (l.mb > 0 && n > 0) {
    std::vector<monitor::IndexEntry> last;
    const auto limit = static_cast<std::uint64_t>(l.mb) * kMiB;
    if (r.Entries(n - 1, n, last)) {
      const std::uint64_t size = last[0].offset + last[0].length + 1;
      if (size > limit && (exact || size - limit > limit / 10)) {
        const std::uint64_t from = size - limit;
        keep = std::max(keep, FirstKept(r, [from](const monitor::IndexEntry& e) { return e.offset >= from; }));
      }
    }
  }
  if (l.days > 0) {
    const std::int64_t oldest = static_cast<std::int64_t>(std::time(nullptr)) - l.days * 86400;
    // A day's slack: the limit is looked at once a minute.
    const std::int64_t slack = exact ? 0 : std::max<std::int64_t>(l.days * 8640, 60);
    const std::uint64_t first = FirstKept(r, [oldest](const monitor::IndexEntry& e) { return e.createAt >= oldest; });
    std::vector<monitor::IndexEntry> e0;
    if (first > 0 && r.Entries(0, 1, e0) && (exact || e0[0].createAt < oldest - slack)) keep = std::max(keep, first);
  }
  return r.Base() + keep;
}

void ApplyTo(const Retention& r, bool exact) {
  std::lock_guard lock(applyMutex);
  const RetentionLimits& u = r.useLog;
  if (u.records > 0 || u.days > 0 || u.mb > 0) {
    if (Error e = monitor::TrimUseLog(UseLogKeepFrom(u, exact))) console::Line(e.Message());
  }
  // The capture file's lines carry no time of their own: records and megabytes apply to it.
  const RetentionLimits& c = r.captureLog;
  if (c.records > 0 || c.mb > 0) {
    auto records = static_cast<std::uint64_t>(c.records), bytes = static_cast<std::uint64_t>(c.mb) * kMiB;
    if (!exact) {
      records += records / 10;
      bytes += bytes / 10;
    }
    if (Error e = inspect::TrimCaptureLog(records, bytes)) console::Line(e.Message());
  }
  // The exchanges kept for HAR belong to the same captures; they carry their times, so the days
  // apply to them as well.
  if (c.records > 0 || c.days > 0 || c.mb > 0) {
    inspect::ExchangeBounds bounds{static_cast<std::size_t>(c.records), c.days * 86400,
                                   static_cast<std::uint64_t>(c.mb) * kMiB};
    const auto nowMs = static_cast<std::int64_t>(std::time(nullptr)) * 1000;
    if (Error e = inspect::TrimExchanges(bounds, nowMs).error) console::Line(e.Message());
  }
}

bj::object Describe(const RetentionLimits& l, std::uint64_t size) {
  bj::object o;
  o["keep_records"] = l.records;
  o["keep_days"] = l.days;
  o["keep_mb"] = l.mb;
  o["size_bytes"] = size;
  return o;
}

}  // namespace

Retention CurrentRetention() { return Load(); }

void ApplyRetention(bool exact) { ApplyTo(Load(), exact); }

void StartLogRetention() {
  std::thread([] {
    ApplyRetention(true);
    for (;;) {
      std::this_thread::sleep_for(std::chrono::minutes(1));
      ApplyRetention(false);
    }
  }).detach();
}

Response LogRetention(const Request&) {
  const Retention r = Load();
  bj::object data;
  data["use_log"] = Describe(r.useLog, monitor::UseLogSize());
  data["capture_log"] = Describe(r.captureLog, inspect::CaptureLogSize());
  return JsonReturn(0, "OK", std::move(data));
}

Response SetLogRetention(const Request& req) {
  Retention next = Load();
  // Every field is checked before anything is stored.
  for (const Field& f : kFields) {
    if (!req.HasForm(f.key)) continue;  // left out: keeps its value
    const std::string text(text::Trim(req.Form(f.key), " \t\r\n"));
    std::int64_t v = 0;
    if (!text.empty()) {
      auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
      if (ec != std::errc() || p != text.data() + text.size() || v < 0)
        return JsonReturn(-1, std::string(f.label) + " must be a whole number, 0 or more (empty: keep everything)");
    }
    LimitOf(next, f) = v;
  }
  for (const Field& f : kFields) {
    if (!req.HasForm(f.key)) continue;
    const bj::value value = LimitOf(next, f);
    if (Error e = core::SaveUserSetting(f.key, value)) return JsonReturn(-1, e.Message());
  }
  {
    std::lock_guard lock(retentionMutex);
    current = next;
  }
  // Applied at once, in the background: a large log takes a while to rewrite.
  std::thread([next] { ApplyTo(next, true); }).detach();
  return LogRetention(req);
}

}  // namespace vostek::api
