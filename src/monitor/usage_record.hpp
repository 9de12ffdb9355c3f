// One usage record: what a proxy port's session or an inspection port's exchange leaves in the
// use log, and the form in which it is stored (one JSON object per line of use.log).
#pragma once
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace vostek::monitor {

// The protocol a client spoke; the use log keeps it as text ("use_protocol").
enum class Protocol { Unknown, Socks5, Https, Http };
// "socks5", "https", "http", or "" before the protocol is known.
std::string_view ProtocolText(Protocol protocol);

// "result": a text, or a map (stored with its keys sorted).
struct RecordResult {
  boost::json::value json = "";
  RecordResult() = default;
  RecordResult(const char* text) : json(text) {}
  RecordResult(const std::string& text) : json(text) {}
  RecordResult(boost::json::object map) : json(std::move(map)) {}
  RecordResult(boost::json::value value) : json(std::move(value)) {}
};

// The code of a record that tells of a refusal or a failure.
inline constexpr std::int64_t kFailedCode = -1;

// Built with designated initialisers at the place that knows what happened; what is not named
// stays empty (or zero). Every member has an initialiser of its own, so that leaving one out is
// no warning. Each is stored under the use-log key named beside it.
struct UsageRecord {
  std::int64_t code = kFailedCode;        // "code": 200 for a relayed session, the site's status of an exchange
  std::int64_t port = 0;                  // "port": the proxy port
  std::string status{};                   // "status": the HTTP status as text, when there is one
  std::string host{};                     // "host": the target; also "url" when url is empty
  std::string url{};                      // "url"
  Protocol protocol = Protocol::Unknown;  // "use_protocol"
  std::string troubleshooting{};          // "troubleshooting": "-" when empty
  RecordResult result{};                  // "result"
  std::int64_t durationMs = 0;            // "time": "<n> ms" when above 0
  std::int64_t flows = 0;                 // "flows", "bandwidth", "flow_string": bytes carried (below 0: 0)
  boost::json::object detail{};           // "detail": its keys stored sorted
  std::string uuid{};                     // "uuid": a new one when empty (the caller keeps it to refer to the record)
};

// The members of a stored record, in the order StoredRecord writes them.
inline constexpr std::array<std::string_view, 17> kStoredRecordKeys = {
    "uuid",      "code",      "url",         "host",          "port",   "status",    "time",
    "peer_proxy", "use_protocol", "troubleshooting", "use_time", "bandwidth", "flows", "flow_string",
    "result",    "create_at", "detail"};

// The record as stored, with its "uuid", "use_time" and "create_at". Map values of detail and
// result have their top-level keys in ascending byte order.
boost::json::object StoredRecord(UsageRecord record);
// The JSON text of one record (a use-log line without its line feed).
std::string StoredRecordJson(UsageRecord record);

std::string NewUuid();
// The local time with its zone, as "use_time" has it: "2024-03-05 14:07:15 CET".
std::string LocalTimeWithZone();
// Seconds since the Unix epoch, as "create_at" has it.
std::int64_t UnixSeconds();

}  // namespace vostek::monitor
