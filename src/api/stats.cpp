#include "api/stats.hpp"

#include <algorithm>

#include "api/csv.hpp"
#include "monitor/uselog.hpp"
#include "platform/console.hpp"
#include "util/json.hpp"
#include "util/text.hpp"

namespace vostek::api {
namespace {

std::vector<StatsRecord> FromTotals(const std::vector<monitor::TotalsRow>& rows) {
  std::vector<StatsRecord> out;
  out.reserve(rows.size());
  for (const auto& r : rows) out.push_back(StatsRecord{r.title, r.flows, r.requests, "Byte", r.flows});
  return out;
}

StatsSums FromTotals(const monitor::UseLogTotalsView& v) {
  return StatsSums{FromTotals(v.hosts), FromTotals(v.protocols), FromTotals(v.ports), v.requests};
}

// The rows as a JSON list, each {"title","flows","request_num","unit","bytes"}: flows is the sum in
// unit, rounded down; bytes the exact sum.
void AppendRows(std::string& out, const std::vector<StatsRecord>& rows) {
  out.reserve(out.size() + rows.size() * 80);
  out += '[';
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const StatsRecord& r = rows[i];
    out += i ? ",{\"title\":" : "{\"title\":";
    json::AppendQuoted(out, r.Title);
    out += ",\"flows\":" + std::to_string(r.Flows) + ",\"request_num\":" + std::to_string(r.RequestNum) + ",\"unit\":";
    json::AppendQuoted(out, r.Unit);
    out += ",\"bytes\":" + std::to_string(r.Bytes) + '}';
  }
  out += ']';
}

}  // namespace

std::string_view StatsHostOf(std::string_view host, std::string& scratch) {
  return monitor::StatsHostOf(host, scratch);
}

StatsSums SumStats(const monitor::UseLogSnapshot& logs) {
  monitor::UseLogTotals totals;
  std::string scratch;
  for (std::size_t row = 0, n = logs.size(); row < n; ++row) {
    const monitor::UseLogLine r = logs.at(row);
    monitor::LineFacts f;
    f.code = r.Code();
    f.port = r.Port();
    f.flows = r.Flows();
    f.host = std::string(r.Text(monitor::LogField::Host, scratch));
    f.protocol = std::string(r.Text(monitor::LogField::UseProtocol, scratch));
    totals.Add(f, row);
  }
  return StatsSums{FromTotals(totals.Hosts()), FromTotals(totals.Protocols()), FromTotals(totals.Ports()),
                   totals.Requests()};
}

void ApplyUnit(StatsRecord& row) {
  constexpr std::int64_t KB = 1024, MB = 1024 * KB, GB = 1024 * MB;
  const std::int64_t s = row.Flows;
  if (s <= KB) {
    row.Unit = "Byte";
  } else if (s <= MB) {
    row.Flows = s / KB;
    row.Unit = "KB";
  } else if (s <= GB) {
    row.Flows = s / MB;
    row.Unit = "MB";
  } else {
    row.Flows = s / GB;
    row.Unit = "GB";
  }
}

Response StatsLog(const Request&) {
  const monitor::UseLogTotalsView view = monitor::TakeUseLogTotals();
  StatsSums sums = FromTotals(view);
  for (auto& row : sums.domain) ApplyUnit(row);
  for (auto& row : sums.protocol) ApplyUnit(row);
  for (auto& row : sums.port) ApplyUnit(row);
  // Every host is listed: the rows are written straight into the answer.
  return JsonReturnEncoded(0, "OK", [&](std::string& out) {
    out += "{\"domain\":";
    AppendRows(out, sums.domain);
    out += ",\"protocol\":";
    AppendRows(out, sums.protocol);
    out += ",\"port\":";
    AppendRows(out, sums.port);
    out += ",\"request_num\":" + std::to_string(sums.requestNum);
    // While the log is counted at start the sums grow; the page says so.
    out += view.counting ? ",\"counting\":true}" : ",\"counting\":false}";
  });
}

Response StatsLogDownload(const Request&) {
  // The same rows as the statistics page, with the traffic left in bytes.
  StatsSums sums = FromTotals(monitor::TakeUseLogTotals());
  CsvRows rows = {{"Title", "Requests", "Traffic"}};
  for (const auto* list : {&sums.domain, &sums.protocol}) {
    for (const auto& row : *list)
      rows.push_back({row.Title, std::to_string(row.RequestNum), std::to_string(row.Flows)});
  }
  Response reply = DownloadCsv("StatsRecord", rows);
  console::Line("<nil>");
  return reply;
}

}  // namespace vostek::api
