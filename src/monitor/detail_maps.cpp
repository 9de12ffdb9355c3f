#include "monitor/detail_maps.hpp"

#include <array>
#include <cstring>
#include <vector>

#include "util/text.hpp"

namespace vostek::monitor {
namespace {

constexpr std::string_view kSpace = " \t\n\v\f\r";

constexpr std::array<std::string_view, 6> kGeneralFields = {"request url",    "request method",  "status code",
                                                            "remote address", "referrer policy", "username"};
constexpr std::array<std::string_view, 12> kRequestHeaderNames = {
    "accept",        "accept-charset", "accept-encoding", "accept-language",
    "authorization", "connection",     "content-length",  "cookie",
    "from",          "host",           "referer",         "user-agent"};
constexpr std::array<std::string_view, 16> kResponseHeaderNames = {"access-control-allow-origin",
                                                                   "connection",
                                                                   "content-type",
                                                                   "age",
                                                                   "allow",
                                                                   "content-encoding",
                                                                   "content-length",
                                                                   "date",
                                                                   "expires",
                                                                   "last-modified",
                                                                   "location",
                                                                   "refresh",
                                                                   "status",
                                                                   "status-text",
                                                                   "server",
                                                                   "strict-transport-security"};

std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < line.size()) {
    size_t b = line.find_first_not_of(kSpace, i);
    if (b == std::string_view::npos) break;
    size_t e = line.find_first_of(kSpace, b);
    if (e == std::string_view::npos) e = line.size();
    out.push_back(line.substr(b, e - b));
    i = e;
  }
  return out;
}

void HeaderLine(std::string_view line, HeadMap& head) {
  line = text::Trim(line, kSpace);
  size_t colon = line.find(':');
  if (colon == std::string_view::npos) return;
  std::string name(line.substr(0, colon));
  std::string value(text::Trim(line.substr(colon + 1), kSpace));
  if (text::ToLower(name) == "host") head["host"] = value;
  head[name] = std::move(value);
}

template <size_t N>
bool InTable(const std::array<std::string_view, N>& table, const std::string& lowerKey) {
  for (auto name : table)
    if (name == lowerKey) return true;
  return false;
}

}  // namespace

HeadMap ParseHeadMap(std::string_view data) {
  HeadMap head;
  size_t lf = data.find('\n');
  if (lf == std::string_view::npos) return head;
  auto fields = Fields(data.substr(0, lf + 1));
  if (fields.empty()) return {};
  if (fields[0].find('/') == std::string_view::npos) {
    head["Request Method"] = std::string(fields[0]);
    head["Request Url"] = fields.size() >= 2 ? std::string(fields[1]) : std::string();
    head["httpVersion"] = fields.size() >= 3 ? std::string(fields[2]) : std::string();
  } else {
    head["httpVersion"] = std::string(fields[0]);
    head["Status"] = head["Status Code"] = head["Status-Text"] = "";
    if (fields.size() >= 2) {
      std::string code(fields[1]);
      head["Status"] = head["Status Code"] = code;
      std::string_view line = data.substr(0, lf + 1);
      size_t after = static_cast<size_t>(fields[1].data() + fields[1].size() - line.data());
      std::string_view reason = text::Trim(line.substr(after), kSpace);
      if (!reason.empty()) {
        head["Status-Text"] = std::string(reason);
        head["Status Code"] = code + " " + std::string(reason);
      }
    }
  }
  size_t pos = lf + 1;
  for (;;) {
    size_t next = data.find('\n', pos);
    if (next == std::string_view::npos) {
      // The head ended without its empty line: the rest is the last header line, no body.
      HeaderLine(data.substr(pos), head);
      return head;
    }
    std::string_view line = data.substr(pos, next + 1 - pos);
    pos = next + 1;
    if (line == "\r\n" || line == "\n") break;
    HeaderLine(line, head);
  }
  std::string body;
  body.reserve(data.size() - pos);
  for (char c : data.substr(pos))
    if (c != '\0') body += c;
  head["Body"] = std::move(body);
  return head;
}

namespace {

void AppendSized(std::string& out, std::string_view bytes) {
  const auto size = static_cast<std::uint32_t>(bytes.size());
  out.append(reinterpret_cast<const char*>(&size), sizeof size);
  out.append(bytes);
}

bool TakeSized(std::string_view& in, std::string& out) {
  std::uint32_t size = 0;
  if (in.size() < sizeof size) return false;
  std::memcpy(&size, in.data(), sizeof size);
  in.remove_prefix(sizeof size);
  if (in.size() < size) return false;
  out.assign(in.substr(0, size));
  in.remove_prefix(size);
  return true;
}

}  // namespace

std::string FoldHeadMap(const HeadMap& head) {
  std::size_t size = 0;
  for (const auto& [key, value] : head) size += 2 * sizeof(std::uint32_t) + key.size() + value.size();
  std::string out;
  out.reserve(size);
  for (const auto& [key, value] : head) {
    AppendSized(out, key);
    AppendSized(out, value);
  }
  return out;
}

HeadMap UnfoldHeadMap(std::string_view folded) {
  HeadMap head;
  std::string key, value;
  while (TakeSized(folded, key) && TakeSized(folded, value)) head.emplace(std::move(key), std::move(value));
  return head;
}

boost::json::object DetailMap(const HeadMap& requestInfo, std::int64_t durationMs) {
  boost::json::array rows[3];
  auto add = [&rows](int group, const std::string& key, const std::string& value) {
    boost::json::object row;
    row["title"] = key + ": " + value;
    row["key"] = std::to_string(group + 1) + "-" + std::to_string(rows[group].size() + 1);
    rows[group].push_back(std::move(row));
  };
  for (const auto& [key, value] : requestInfo) {
    std::string lower = text::ToLower(key);
    if (InTable(kGeneralFields, lower)) add(0, key, value);
    if (InTable(kRequestHeaderNames, lower)) add(1, key, value);
    if (InTable(kResponseHeaderNames, lower)) add(2, key, value);
  }
  static constexpr const char* titles[3] = {"General", "Request Headers", "Response Headers"};
  boost::json::array headers;
  for (int g = 0; g < 3; ++g) {
    boost::json::object group;
    group["id"] = g + 1;
    group["title"] = titles[g];
    group["key"] = std::to_string(g + 1);
    group["children"] = std::move(rows[g]);
    headers.push_back(std::move(group));
  }
  boost::json::object detail;
  if (auto it = requestInfo.find("Body"); it != requestInfo.end()) detail["body"] = it->second;
  else detail["body"] = nullptr;
  detail["headers"] = std::move(headers);
  detail["time"] = durationMs;
  return detail;
}

}  // namespace vostek::monitor
