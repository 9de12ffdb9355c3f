// The traffic sums of the successful records (code 200) of the use log, per destination host,
// per protocol and per port, kept up to date as records are written so that the statistics page costs the
// same whatever the size of the log.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "monitor/uselog_index.hpp"

namespace vostek::monitor {

struct TotalsRow {
  std::string title;
  std::int64_t flows = 0;  // bytes
  std::int64_t requests = 0;
  std::uint64_t newest = 0;  // sequence number of the newest record counted in the row
};

class UseLogTotals {
 public:
  // Counts one line (sequence number seq); lines that are no success are not counted.
  void Add(const LineFacts& facts, std::uint64_t seq);
  // Takes a counted line away again (it was trimmed from the log).
  void Remove(const LineFacts& facts);
  // Takes away everything counted in other (lines trimmed from the log).
  void Subtract(const UseLogTotals& other);
  void Clear() { *this = UseLogTotals(); }

  std::int64_t Requests() const { return requests_; }
  // Hosts: most requests, then most traffic, then the host seen most recently first.
  std::vector<TotalsRow> Hosts() const;
  // Protocols: the one seen most recently first.
  std::vector<TotalsRow> Protocols() const;
  // Proxy ports, titled by their number, in the order of the numbers.
  std::vector<TotalsRow> Ports() const;

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  using Table = std::unordered_map<std::string, TotalsRow, Hash, std::equal_to<>>;
  static void AddTo(Table& t, std::string_view title, std::int64_t flows, std::uint64_t seq);
  static void RemoveFrom(Table& t, std::string_view title, std::int64_t flows);
  Table hosts_, protocols_, ports_;
  std::int64_t requests_ = 0;
};

// The row title of a record's "host": a URL (the inspection port's records) gives its host and
// port as the proxy's own records name a target ("https://a.example/x" gives "a.example:443"),
// anything else is taken as it is. The result may live in scratch.
std::string_view StatsHostOf(std::string_view host, std::string& scratch);

}  // namespace vostek::monitor
