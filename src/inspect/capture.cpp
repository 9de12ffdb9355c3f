#include "inspect/capture.hpp"

#include <algorithm>
#include <boost/json/array.hpp>
#include <boost/json/string.hpp>
#include <chrono>
#include <filesystem>
#include <mutex>

#include "config/port_store.hpp"
#include "inspect/exchange_store.hpp"
#include "inspect/targets.hpp"
#include "monitor/uselog.hpp"
#include "platform/paths.hpp"
#include "platform/console.hpp"
#include "platform/appended_file.hpp"
#include "util/json.hpp"
#include "platform/keep_newest_lines.hpp"
#include "core/runlog.hpp"
#include "util/text.hpp"
#include "util/fs_path.hpp"

namespace vostek::inspect {
namespace {

namespace bj = boost::json;

bool IsTokenByte(unsigned char c) {
  if (c >= '0' && c <= '9') return true;
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
  return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != 0;
}

bj::object HeaderObject(const HeaderMap& map) {
  bj::object o;
  for (const auto& [name, values] : map) {
    bj::array a;
    for (const auto& v : values) a.emplace_back(bj::string(v));
    o.emplace(name, std::move(a));
  }
  return o;
}

}  // namespace

void KeepBodyPiece(std::string& kept, std::uint64_t& length, const char* data, std::size_t size, std::size_t limit) {
  length += size;
  if (kept.size() < limit) kept.append(data, std::min(size, limit - kept.size()));
}

std::string ShownBody(const std::string& kept, std::uint64_t length) {
  if (length <= kept.size()) return kept;
  return kept + " [cut: the first " + std::to_string(kept.size()) + " of " + std::to_string(length) + " bytes]";
}

std::string CanonicalHeaderKey(std::string_view name) {
  for (unsigned char c : name)
    if (!IsTokenByte(c)) return std::string(name);
  std::string out(name);
  bool upper = true;
  for (char& c : out) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    else if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    upper = c == '-';
  }
  return out;
}

void AddHeader(HeaderMap& map, std::string_view name, std::string_view value) {
  map[CanonicalHeaderKey(name)].emplace_back(value);
}

std::string FormatHeaderMap(const HeaderMap& map) {
  std::string out = "map[";
  bool first = true;
  for (const auto& [name, values] : map) {
    if (!first) out += ' ';
    first = false;
    out += name;
    out += ":[";
    for (size_t i = 0; i < values.size(); ++i) {
      if (i) out += ' ';
      out += values[i];
    }
    out += ']';
  }
  out += ']';
  return out;
}

std::string CaptureTime(std::chrono::system_clock::time_point t) { return text::LocalTime("%Y-%m-%d %H:%M:%S", t); }

bj::object CaptureMap(const RequestResponsePair& pair) {
  bj::object header;
  header.emplace("request_header", HeaderObject(pair.RequestHeader));
  header.emplace("response_header", HeaderObject(pair.ResponseHeader));
  // Only a body that is JSON as a whole is shown as the result; pages and binaries are not.
  std::string body;
  if (!pair.ResponseBodyCut() && json::Parse(pair.ResponseBody)) body = pair.ResponseBody;
  bj::object m;
  m.emplace("end_time", pair.EndTime);
  m.emplace("header", std::move(header));
  m.emplace("response_body", std::move(body));
  if (pair.ResponseBodyCut()) m.emplace("response_body_cut", true);
  m.emplace("start_time", pair.StartTime);
  return m;
}

RecordedSite RecordedSiteOf(const std::string& url) {
  std::string path;
  auto site = ParseAbsoluteTarget(url, path);
  if (!site) return {.host = url};
  return {.protocol = site->scheme == "https" ? monitor::Protocol::Https : monitor::Protocol::Http,
          .host = site->Authority(true)};
}

std::int64_t ExchangeTraffic(const RequestResponsePair& pair) {
  const std::uint64_t request = std::max<std::uint64_t>(pair.RequestBodyLength, pair.RequestBody.size());
  const std::uint64_t response = std::max<std::uint64_t>(pair.ResponseBodyLength, pair.ResponseBody.size());
  return static_cast<std::int64_t>(pair.RequestHeader.size() + request + pair.ResponseHeader.size() + response +
                                   pair.UpgradedBytes);
}

std::string HttpLogLine(const std::string& method, const std::string& url, const HeaderMap& requestHeader,
                        const std::string& requestBody, std::int64_t responseCode, const HeaderMap& responseHeader,
                        const std::string& responseBody, std::int64_t responseTime, std::int64_t port,
                        std::int64_t contentLength, std::int64_t startTime, std::int64_t endTime,
                        std::int64_t requestBodyLength) {
  bj::object o;
  o.emplace("method", method);
  o.emplace("url", url);
  o.emplace("request_header", HeaderObject(requestHeader));
  o.emplace("request_body", requestBody);
  o.emplace("response_code", responseCode);
  o.emplace("response_header", HeaderObject(responseHeader));
  o.emplace("response_body", responseBody);
  o.emplace("response_time", responseTime);
  o.emplace("port", port);
  o.emplace("content_length", contentLength);
  o.emplace("start_time", startTime);
  o.emplace("end_time", endTime);
  if (requestBodyLength >= 0) {
    o.emplace("request_body_cut", true);
    o.emplace("request_body_length", requestBodyLength);
  }
  return json::Encode(o);
}

std::string HttpLogsPath() { return runlog::getLogFilePath() + "http_logs.log"; }

namespace {
// The capture file stays open between lines. Once a second a line looks whether the file is still
// the one under its name (deleted or replaced by hand: that line makes it again).
struct CaptureFile {
  std::mutex mutex;  // held while a line is handed over, so that trimming the file never loses one
  AppendedFile file;
};

CaptureFile& TheCaptureFile() {
  static CaptureFile f;
  return f;
}
}  // namespace

std::uint64_t CaptureLogSize() {
  CaptureFile& f = TheCaptureFile();
  {
    std::lock_guard lock(f.mutex);
    f.file.Flush();
  }
  std::error_code ec;
  const auto size = std::filesystem::file_size(PathOf(HttpLogsPath()), ec);
  return ec ? 0 : static_cast<std::uint64_t>(size);
}

Error TrimCaptureLog(std::uint64_t keepLines, std::uint64_t keepBytes) {
  CaptureFile& f = TheCaptureFile();
  return KeepNewestLines(HttpLogsPath(), keepLines, keepBytes, f.mutex, [&f] { f.file.LetGo(); });
}

void AppendHttpLogLine(const std::string& method, const std::string& url, const HeaderMap& requestHeader,
                       const std::string& requestBody, std::int64_t responseCode, const HeaderMap& responseHeader,
                       const std::string& responseBody, std::int64_t responseTime, std::int64_t port,
                       std::int64_t contentLength, std::int64_t startTime, std::int64_t endTime,
                       std::int64_t requestBodyLength) {
  std::string line = HttpLogLine(method, url, requestHeader, requestBody, responseCode, responseHeader, responseBody,
                                 responseTime, port, contentLength, startTime, endTime, requestBodyLength);
  line += '\n';
  const std::string path = HttpLogsPath();
  CaptureFile& f = TheCaptureFile();
  std::lock_guard lock(f.mutex);
  // The captured exchanges hold cookies and passwords: the file is readable by the user alone,
  // like the other logs.
  if (!(f.file.IsOpenOn(path) && f.file.StillNamed(std::chrono::seconds(1)))) {
    if (Error e = f.file.Open(path)) {
      console::Line("Error opening log file: " + e.Message());
      return;
    }
  }
  // Whole lines only, so concurrent appends never interleave.
  f.file.Append(line);
}

void ReportExchange(const RequestResponsePair& pair) {
  std::string block;
  block += "======== Request and Response ========\n";
  block += "Request Method: " + pair.Method + "\n";
  block += "Request URL: " + pair.URL + "\n";
  block += "Request Header: " + FormatHeaderMap(pair.RequestHeader) + "\n";
  block += "Request Body: " + ShownBody(pair.RequestBody, pair.RequestBodyLength) + "\n";
  block += "Status Code: " + std::to_string(pair.StatusCode) + "\n";
  block += "Response Header: " + FormatHeaderMap(pair.ResponseHeader) + "\n";
  block += "================================";
  // One console write, so blocks of parallel exchanges do not interleave.
  console::Line(block);

  bj::object capture = CaptureMap(pair);
  std::int64_t traffic = ExchangeTraffic(pair);
  config::Ports().AddTraffic(pair.Port, traffic);
  bj::value result = capture.at("response_body");
  // The usage record and the stored exchange share one id: the log page finds the exchange by it.
  std::string id = monitor::NewUuid();
  // Stored before the record is written: a page that sees the record can open its exchange.
  StoreExchange({id, pair});
  RecordedSite site = RecordedSiteOf(pair.URL);
  monitor::WriteUsageRecord({.code = pair.StatusCode,
                             .port = pair.Port,
                             .status = std::to_string(pair.StatusCode),
                             .host = std::move(site.host),
                             .url = pair.URL,
                             .protocol = site.protocol,
                             .result = std::move(result),
                             .durationMs = pair.ResponseTime,
                             .flows = traffic,
                             .detail = std::move(capture),
                             .uuid = std::move(id)});
  AppendHttpLogLine(pair.Method, pair.URL, pair.RequestHeader, pair.RequestBody, pair.StatusCode, pair.ResponseHeader,
                    "", pair.ResponseTime, pair.Port, 0, 0, 0,
                    pair.RequestBodyCut() ? static_cast<std::int64_t>(pair.RequestBodyLength) : -1);
}

}  // namespace vostek::inspect
