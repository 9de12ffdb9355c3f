#include "api/stats.hpp"

#include <algorithm>
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <unordered_map>

#include "api/csv.hpp"
#include "monitor/uselog.hpp"
#include "util/console.hpp"
#include "util/text.hpp"

namespace vostek::api {
namespace bj = boost::json;
namespace {

// Rows keyed by title, kept in order of first appearance so that the output does not depend on
// hashing.
class RowTable {
 public:
  void Add(std::string_view title, std::int64_t flows) {
    if (auto it = index_.find(title); it != index_.end()) {
      StatsRecord& row = rows_[it->second];
      row.Flows += flows;
      row.RequestNum += 1;
      return;
    }
    index_.emplace(std::string(title), rows_.size());
    rows_.push_back(StatsRecord{std::string(title), flows, 1, "Byte"});
  }
  std::vector<StatsRecord> Take() { return std::move(rows_); }

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, size_t, Hash, std::equal_to<>> index_;
  std::vector<StatsRecord> rows_;
};

bj::object ToJson(const StatsRecord& r) {
  bj::object o;
  o["title"] = r.Title;
  o["flows"] = r.Flows;
  o["request_num"] = r.RequestNum;
  o["unit"] = r.Unit;
  return o;
}

bj::array ToJson(const std::vector<StatsRecord>& rows) {
  bj::array a;
  for (const auto& r : rows) a.emplace_back(ToJson(r));
  return a;
}

StatsSums SumUseLog() { return SumStats(monitor::TakeUseLogSnapshot()); }

}  // namespace

std::string_view StatsHostOf(std::string_view host, std::string& scratch) {
  size_t scheme = host.find("://");
  if (scheme == std::string_view::npos) return host;
  std::string_view name = host.substr(0, scheme);
  std::string_view rest = host.substr(scheme + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (size_t at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
  if (rest.empty()) return rest;
  // The proxy's own records name the target as host:port; a URL without a port gets its
  // scheme's, so that both count for one row.
  size_t close = rest.front() == '[' ? rest.find(']') : 0;
  if (close == std::string_view::npos || rest.find(':', close) != std::string_view::npos) return rest;
  std::string lower = text::ToLower(name);
  const char* port = lower == "https" ? ":443" : lower == "http" ? ":80" : "";
  scratch.assign(rest).append(port);
  return scratch;
}

StatsSums SumStats(const monitor::UseLogSnapshot& logs) {
  RowTable domains, protocols;
  StatsSums sums;
  std::string host, protocol, title;  // scratch for texts with escapes and URL hosts
  // Newest line first, as the log is read back.
  for (std::size_t k = 0, n = logs.size(); k < n; ++k) {
    const monitor::UseLogLine r = logs.at(n - 1 - k);
    if (r.Code() != 200) continue;
    ++sums.requestNum;
    if (auto p = r.Text(monitor::LogField::UseProtocol, protocol); !p.empty()) protocols.Add(p, r.Flows());
    domains.Add(StatsHostOf(r.Text(monitor::LogField::Host, host), title), r.Flows());
  }
  // Every host: the busiest are the ones the page is opened for.
  sums.domain = domains.Take();
  std::stable_sort(sums.domain.begin(), sums.domain.end(), [](const StatsRecord& a, const StatsRecord& b) {
    return a.RequestNum != b.RequestNum ? a.RequestNum > b.RequestNum : a.Flows > b.Flows;
  });
  sums.protocol = protocols.Take();
  return sums;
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
  StatsSums sums = SumUseLog();
  for (auto& row : sums.domain) ApplyUnit(row);
  for (auto& row : sums.protocol) ApplyUnit(row);
  bj::object data;
  data["domain"] = ToJson(sums.domain);
  data["protocol"] = ToJson(sums.protocol);
  data["request_num"] = sums.requestNum;
  return JsonReturn(0, "OK", std::move(data));
}

Response StatsLogDownload(const Request&) {
  // The same rows as the statistics page, with the traffic left in bytes.
  StatsSums sums = SumUseLog();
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
