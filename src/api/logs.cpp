#include "api/logs.hpp"

#include <algorithm>
#include <string>

#include "api/log_records.hpp"
#include "inspect/exchange_store.hpp"
#include "monitor/monitor_client.hpp"
#include "monitor/uselog.hpp"
#include "util/console.hpp"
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

// The matching records of the use log as it is now, newest line first.
struct Matches {
  monitor::UseLogSnapshot logs;
  std::vector<std::size_t> rows;
};

Matches ReadFiltered(const std::string& port, const std::string& filter, const std::string& cate,
                     const std::string& address, const std::string& protocol) {
  Matches m{monitor::TakeUseLogSnapshot(), {}};
  m.rows = FilterLogRows(m.logs, PortSelection(port), filter, cate, address, protocol);
  return m;
}

}  // namespace

Response LogRecord(const Request& req) {
  auto m = ReadFiltered(FormTrimmed(req, "port"), FormTrimmed(req, "filter"), FormTrimmed(req, "cate"),
                        req.Form("address"), req.Form("protocol"));
  // Newest first; records of the same second keep the newest-line-first order of the log.
  std::stable_sort(m.rows.begin(), m.rows.end(),
                   [&](std::size_t a, std::size_t b) { return m.logs.at(a).CreateAt() > m.logs.at(b).CreateAt(); });
  return JsonReturnEncoded(0, "OK", [&](std::string& out) { AppendRecordList(out, m.logs, m.rows); });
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
  auto m = ReadFiltered(FormOrQueryTrimmed(req, "port"), FormOrQueryTrimmed(req, "filter"),
                        FormOrQueryTrimmed(req, "cate"), req.Form("address"), req.Form("protocol"));
  std::string body;
  try {
    body = RecordListIndented(m.logs, m.rows);
  } catch (const std::exception&) {
    return JsonReturn(-1, "Error encoding JSON");
  }
  return Download("use_log.json", "application/json", std::move(body));
}

}  // namespace vostek::api
