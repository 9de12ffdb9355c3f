// One captured exchange of an inspection port and what becomes of it: the console block, the
// usage record and the line in http_logs.log.
#pragma once
#include <boost/json/object.hpp>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "monitor/usage_record.hpp"
#include "util/error.hpp"

namespace vostek::inspect {

// Header fields by canonical name ("Content-Type"), each with its values in arrival order.
// The map keeps the names in ascending byte order, which is how every output lists them.
using HeaderMap = std::map<std::string, std::vector<std::string>>;

struct RequestResponsePair {
  std::string Method;
  std::string URL;
  HeaderMap RequestHeader;
  std::string RequestBody;
  HeaderMap ResponseHeader;
  std::string ResponseBody;
  std::int64_t StatusCode = 0;
  std::int64_t ResponseTime = 0;   // ms from the start of the exchange to the response head
  std::int64_t Port = 0;           // the proxy port, not the inspection port
  std::int64_t ContentLength = 0;  // as announced; -1 when not announced
  std::string StartTime;
  std::string EndTime;
  // The bodies stream through; the pair keeps at most the capture limit of each. The whole
  // lengths tell whether what is kept was cut.
  std::uint64_t RequestBodyLength = 0;
  std::uint64_t ResponseBodyLength = 0;

  // What the exchange store keeps besides (for HAR): when the exchange began (ms since 1970), the
  // HTTP versions and the site's reason phrase, and the phases in ms (connect: -1 on a kept
  // connection; send: the request to the site; wait: to the answer's head; receive: its body).
  std::int64_t StartedUnixMs = 0;
  unsigned RequestVersion = 11;
  unsigned ResponseVersion = 11;
  std::string StatusText;
  std::int64_t BlockedMs = -1;  // before the site's connection was asked for (the port's gate, the rules)
  std::int64_t ConnectMs = -1;
  std::int64_t SendMs = 0;
  std::int64_t WaitMs = 0;
  std::int64_t ReceiveMs = 0;
  // A switched protocol (WebSocket): the bytes that passed both ways after the switch.
  std::uint64_t UpgradedBytes = 0;

  bool RequestBodyCut() const { return RequestBodyLength > RequestBody.size(); }
  bool ResponseBodyCut() const { return ResponseBodyLength > ResponseBody.size(); }
};

// Counts a piece of a streaming body into its whole length and keeps it as far as the limit goes.
void KeepBodyPiece(std::string& kept, std::uint64_t& length, const char* data, std::size_t size, std::size_t limit);

// The body as the console block and http_logs.log show it: what was kept, and when it was cut a
// note of how much that is of the whole.
std::string ShownBody(const std::string& kept, std::uint64_t length);

// "content-type" -> "Content-Type"; a name holding a byte that is no token character is kept as is.
std::string CanonicalHeaderKey(std::string_view name);
void AddHeader(HeaderMap& map, std::string_view name, std::string_view value);

// "map[Accept:[*/*] X-Two:[a b]]"
std::string FormatHeaderMap(const HeaderMap& map);

// "2024-03-05 14:07:15" in local time.
std::string CaptureTime(std::chrono::system_clock::time_point t);

// The detail of the exchange's usage record: header maps, times and a JSON response body (a body
// cut at the capture limit is not shown, and "response_body_cut" says so).
boost::json::object CaptureMap(const RequestResponsePair& pair);

// What the usage record shows of an exchange's site: "https" for one opened from a tunnel, else
// "http", and the site as host:port, the way the proxy port's records show their targets. An URL
// that is no absolute http(s) URL is shown whole under "http".
struct RecordedSite {
  monitor::Protocol protocol = monitor::Protocol::Http;
  std::string host;
};
RecordedSite RecordedSiteOf(const std::string& url);

// Header names on both sides plus both whole body lengths (and what passed after a switch of
// protocols).
std::int64_t ExchangeTraffic(const RequestResponsePair& pair);

// One line of http_logs.log (without its line feed).
std::string HttpLogLine(const std::string& method, const std::string& url, const HeaderMap& requestHeader,
                        const std::string& requestBody, std::int64_t responseCode, const HeaderMap& responseHeader,
                        const std::string& responseBody, std::int64_t responseTime, std::int64_t port,
                        std::int64_t contentLength, std::int64_t startTime, std::int64_t endTime,
                        std::int64_t requestBodyLength = -1);

std::string HttpLogsPath();
std::uint64_t CaptureLogSize();  // 0 when there is none
// Keeps only the newest lines of http_logs.log (0: no limit), without losing one being written.
Error TrimCaptureLog(std::uint64_t keepLines, std::uint64_t keepBytes);

// Appends one line to http_logs.log (made readable by the user alone); the logs folder is not
// created here. requestBodyLength >= 0: the request body was cut at the capture limit, and the
// line says so ("request_body_cut", "request_body_length" after the usual keys).
void AppendHttpLogLine(const std::string& method, const std::string& url, const HeaderMap& requestHeader,
                       const std::string& requestBody, std::int64_t responseCode, const HeaderMap& responseHeader,
                       const std::string& responseBody, std::int64_t responseTime, std::int64_t port,
                       std::int64_t contentLength, std::int64_t startTime, std::int64_t endTime,
                       std::int64_t requestBodyLength = -1);

// The eight console lines, the port's traffic, the usage record and the http_logs.log line.
// Does file I/O: call it off the worker threads.
void ReportExchange(const RequestResponsePair& pair);

}  // namespace vostek::inspect
