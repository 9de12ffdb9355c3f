// Usage records as the log listing, the download and the statistics see them, and the filter of
// the log page.
#pragma once
#include <boost/json/array.hpp>
#include <boost/json/value.hpp>
#include <cstdint>
#include <string>
#include <vector>

namespace vostek::api {

struct ResLogData {
  std::int64_t RowIndex = 0;
  std::string Uuid;
  std::int64_t Code = 0;
  std::string Url;
  std::string Host;
  std::int64_t Port = 0;
  std::string Status;
  std::string Time;
  std::string PeerProxy;
  std::string UseProtocol;
  std::string Troubleshooting;
  std::string UseTime;
  std::string Bandwidth;
  std::int64_t Flows = 0;
  boost::json::value Result;  // null when absent
  std::int64_t CreateAt = 0;
};

// Read-back records (newest first) to typed records, field by field through their JSON keys; a
// value of the wrong type leaves its field at zero, a damaged line becomes a record of zeros.
// Consumes the list so that large "result" values are moved, not copied.
std::vector<ResLogData> ToResLogData(boost::json::array&& readBack);

// The records that pass every filter, in input order.
std::vector<ResLogData> filterLogs(std::vector<ResLogData> logs, const std::string& port,
                                   const std::string& filter, const std::string& cate,
                                   const std::string& address, const std::string& protocol);

// "all proxy ports" and "all" (any letter case) select every port: empty text.
std::string PortSelection(const std::string& port);

// One record as a JSON object with its keys in field order; the list as an array, or null when
// it is empty (the interface tells "nothing matched" by the null).
boost::json::object ToJson(ResLogData&& r);
boost::json::value ListToJson(std::vector<ResLogData>&& list);

}  // namespace vostek::api
