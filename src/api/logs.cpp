#include "api/logs.hpp"

#include <algorithm>
#include <string>

#include "api/log_records.hpp"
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

std::vector<ResLogData> ReadFiltered(const std::string& port, const std::string& filter,
                                     const std::string& cate, const std::string& address,
                                     const std::string& protocol) {
  return filterLogs(ToResLogData(monitor::GetUseLog()), PortSelection(port), filter, cate, address,
                    protocol);
}

}  // namespace

Response LogRecord(const Request& req) {
  auto list = ReadFiltered(FormTrimmed(req, "port"), FormTrimmed(req, "filter"), FormTrimmed(req, "cate"),
                           req.Form("address"), req.Form("protocol"));
  // Newest first; records of the same second keep the newest-line-first order of the log.
  std::stable_sort(list.begin(), list.end(),
                   [](const ResLogData& a, const ResLogData& b) { return a.CreateAt > b.CreateAt; });
  return JsonReturnExact(0, "OK", ListToJson(std::move(list)));
}

Response ClearLog(const Request&) {
  // Emptying also drops the lists that wait for the page: they describe the log before.
  monitor::ClearUseLog();
  if (!monitor::HasClient()) console::Line("no client");
  return JsonReturn(0, "OK");
}

Response DownloadLog(const Request& req) {
  auto list = ReadFiltered(FormOrQueryTrimmed(req, "port"), FormOrQueryTrimmed(req, "filter"),
                           FormOrQueryTrimmed(req, "cate"), req.Form("address"), req.Form("protocol"));
  std::string body;
  try {
    body = json::EncodeIndented(ListToJson(std::move(list)));
  } catch (const std::exception&) {
    return JsonReturn(-1, "Error encoding JSON");
  }
  return Download("use_log.json", "application/json", std::move(body));
}

}  // namespace vostek::api
