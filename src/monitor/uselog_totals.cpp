#include "monitor/uselog_totals.hpp"

#include <algorithm>

#include "util/text.hpp"

namespace vostek::monitor {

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

void UseLogTotals::AddTo(Table& t, std::string_view title, std::int64_t flows, std::uint64_t seq) {
  auto it = t.find(title);
  if (it == t.end()) it = t.emplace(std::string(title), TotalsRow{std::string(title), 0, 0, 0}).first;
  it->second.flows += flows;
  it->second.requests += 1;
  it->second.newest = std::max(it->second.newest, seq);
}

void UseLogTotals::RemoveFrom(Table& t, std::string_view title, std::int64_t flows) {
  auto it = t.find(title);
  if (it == t.end()) return;
  it->second.flows -= flows;
  if (--it->second.requests <= 0) t.erase(it);
}

void UseLogTotals::Add(const LineFacts& f, std::uint64_t seq) {
  if (f.code != 200) return;
  ++requests_;
  if (!f.protocol.empty()) AddTo(protocols_, f.protocol, f.flows, seq);
  if (f.port > 0) AddTo(ports_, std::to_string(f.port), f.flows, seq);
  std::string scratch;
  AddTo(hosts_, StatsHostOf(f.host, scratch), f.flows, seq);
}

void UseLogTotals::Remove(const LineFacts& f) {
  if (f.code != 200) return;
  --requests_;
  if (!f.protocol.empty()) RemoveFrom(protocols_, f.protocol, f.flows);
  if (f.port > 0) RemoveFrom(ports_, std::to_string(f.port), f.flows);
  std::string scratch;
  RemoveFrom(hosts_, StatsHostOf(f.host, scratch), f.flows);
}

void UseLogTotals::Subtract(const UseLogTotals& other) {
  requests_ -= other.requests_;
  for (auto [mine, theirs] : {std::pair{&hosts_, &other.hosts_}, std::pair{&protocols_, &other.protocols_},
                              std::pair{&ports_, &other.ports_}}) {
    for (const auto& [title, row] : *theirs) {
      auto it = mine->find(title);
      if (it == mine->end()) continue;
      it->second.flows -= row.flows;
      it->second.requests -= row.requests;
      if (it->second.requests <= 0) mine->erase(it);
    }
  }
}

std::vector<TotalsRow> UseLogTotals::Hosts() const {
  std::vector<TotalsRow> rows;
  rows.reserve(hosts_.size());
  for (const auto& [title, row] : hosts_) rows.push_back(row);
  std::sort(rows.begin(), rows.end(), [](const TotalsRow& a, const TotalsRow& b) {
    if (a.requests != b.requests) return a.requests > b.requests;
    if (a.flows != b.flows) return a.flows > b.flows;
    return a.newest > b.newest;
  });
  return rows;
}

std::vector<TotalsRow> UseLogTotals::Protocols() const {
  std::vector<TotalsRow> rows;
  for (const auto& [title, row] : protocols_) rows.push_back(row);
  std::sort(rows.begin(), rows.end(), [](const TotalsRow& a, const TotalsRow& b) { return a.newest > b.newest; });
  return rows;
}

std::vector<TotalsRow> UseLogTotals::Ports() const {
  std::vector<TotalsRow> rows;
  rows.reserve(ports_.size());
  for (const auto& [title, row] : ports_) rows.push_back(row);
  std::sort(rows.begin(), rows.end(),
            [](const TotalsRow& a, const TotalsRow& b) { return text::IntOrZero(a.title) < text::IntOrZero(b.title); });
  return rows;
}

}  // namespace vostek::monitor
