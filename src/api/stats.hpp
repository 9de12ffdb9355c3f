// Traffic statistics of the successful usage records: sums per destination host and per protocol.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "api/http_types.hpp"
#include "monitor/uselog_lines.hpp"

namespace vostek::api {

struct StatsRecord {
  std::string Title;
  std::int64_t Flows = 0;  // bytes while summing; in Unit once converted
  std::int64_t RequestNum = 0;
  std::string Unit = "Byte";
  std::int64_t Bytes = 0;  // the exact sum, for pages that show their own unit
};

struct StatsSums {
  std::vector<StatsRecord> domain;    // every host, busiest first
  std::vector<StatsRecord> protocol;  // every protocol, in order of first appearance
  std::vector<StatsRecord> port;      // every proxy port, by number
  std::int64_t requestNum = 0;        // successful records
};

// Sums the records whose code is 200. Hosts are listed busiest first: most requests, then most
// traffic; rows equal in both keep the order in which their host first appears, newest line
// first. Protocols: the one seen most recently first. (The statistics page reads the sums kept
// as records arrive; this sums lines at hand the same way.) A record whose host is a whole URL (the inspection port's)
// counts for the URL's host.
StatsSums SumStats(const monitor::UseLogSnapshot& logs);

// The row title of a record's "host": a URL (the inspection port's records) gives its host and
// port as the proxy's own records name a target ("https://a.example/x" gives "a.example:443"),
// anything else is taken as it is. The result may live in scratch.
std::string_view StatsHostOf(std::string_view host, std::string& scratch);

// The byte sum in the largest unit it exceeds, the remainder dropped: 1536 bytes is 1 KB.
void ApplyUnit(StatsRecord& row);

Response StatsLog(const Request& req);          // POST /api/log/stats
Response StatsLogDownload(const Request& req);  // POST /api/log/stats_download

}  // namespace vostek::api
