#include "api/logs.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <string>

#include "api/log_pages.hpp"
#include "api/log_records.hpp"
#include "inspect/exchange_store.hpp"
#include "monitor/monitor_client.hpp"
#include "monitor/uselog.hpp"
#include "platform/console.hpp"
#include "util/json.hpp"
#include "util/text.hpp"

namespace vostek::api {
namespace {

std::string Trimmed(const std::string& s) { return std::string(text::Trim(s, " \t\r\n\v\f")); }

// port, filter and cate lose surrounding white space; address and protocol are used as sent.
std::string FormTrimmed(const Request& req, const char* name) { return Trimmed(req.Form(name)); }

// A download link carries port, filter and cate in its query when the body has none.
std::string FormOrQueryTrimmed(const Request& req, const char* name) {
  std::string v = FormTrimmed(req, name);
  return v.empty() ? Trimmed(req.Query(name)) : v;
}

// A page asks for at most this many records at once.
constexpr std::int64_t kMaxPage = 1000;
// A search answers after about this long with what it has found, and a cursor to go on from.
constexpr auto kSearchBudget = std::chrono::milliseconds(100);

Response Streamed(std::string contentType, std::function<bool(std::string&)> produce) {
  Response r;
  r.contentType = std::move(contentType);
  r.stream = std::move(produce);
  return r;
}

}  // namespace

Response LogRecord(const Request& req) {
  LogQuery q{PortSelection(FormTrimmed(req, "port")), FormTrimmed(req, "filter"), FormTrimmed(req, "cate"),
             req.Form("address"), req.Form("protocol")};
  const std::string limitText = Trimmed(req.Form("limit"));
  if (limitText.empty()) {
    // The whole filtered list, newest first, written as it is read.
    return Streamed("text/html; charset=utf-8", StreamLogList(q));
  }
  std::int64_t limit = 0;
  auto [p, ec] = std::from_chars(limitText.data(), limitText.data() + limitText.size(), limit);
  if (ec != std::errc() || p != limitText.data() + limitText.size() || limit < 1 || limit > kMaxPage)
    return JsonReturn(-1, "limit must be a whole number from 1 to " + std::to_string(kMaxPage));
  const std::string before = Trimmed(req.Form("before"));
  bool valid = true;
  Response reply = JsonReturnEncoded(0, "OK", [&](std::string& out) {
    valid = AppendLogPage(out, q, static_cast<std::size_t>(limit), before, kSearchBudget);
  });
  if (!valid) return JsonReturn(-1, "before is not a cursor of this log");
  return reply;
}

Response ClearLog(const Request&) {
  // Emptying also drops the lists that wait for the page: they describe the log before.
  Error failure = monitor::ClearUseLog();
  // The captured exchanges go with their records.
  if (Error exchanges = inspect::ClearExchanges(); exchanges && !failure) failure = exchanges;
  if (!monitor::HasClient()) console::Line("no client");
  if (failure) return JsonReturn(-1, failure.Message());
  return JsonReturn(0, "OK");
}

Response DownloadLog(const Request& req) {
  LogQuery q{PortSelection(FormOrQueryTrimmed(req, "port")), FormOrQueryTrimmed(req, "filter"),
             FormOrQueryTrimmed(req, "cate"), req.Form("address"), req.Form("protocol")};
  const bool csv = text::ToLower(FormOrQueryTrimmed(req, "format")) == "csv";
  return StreamedDownload(csv ? "use_log.csv" : "use_log.json", csv ? "application/octet-stream" : "application/json",
                          StreamLogDownload(q, csv));
}

}  // namespace vostek::api
