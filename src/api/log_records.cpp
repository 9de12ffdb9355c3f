#include "api/log_records.hpp"

#include <array>
#include <charconv>
#include <cstdint>

#include "monitor/usage_record.hpp"
#include "util/json.hpp"
#include "util/text.hpp"

namespace vostek::api {
namespace {

using monitor::LogField;
using monitor::UseLogLine;

void AppendInt(std::string& out, std::int64_t n) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, r.ptr);
}

void LowerInto(std::string& out, std::string_view s) {
  out.assign(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
}

// The members of a listed record, in field order.
enum class Member : std::uint8_t { RowIndex, Code, Port, Flows, CreateAt, Text };
struct MemberSpec {
  std::string_view key;
  Member kind;
  LogField field = LogField::Uuid;  // for Text
};
constexpr MemberSpec kMembers[] = {
    {"rowIndex", Member::RowIndex},
    {"uuid", Member::Text, LogField::Uuid},
    {"code", Member::Code},
    {"url", Member::Text, LogField::Url},
    {"host", Member::Text, LogField::Host},
    {"port", Member::Port},
    {"status", Member::Text, LogField::Status},
    {"time", Member::Text, LogField::Time},
    {"peer_proxy", Member::Text, LogField::PeerProxy},
    {"use_protocol", Member::Text, LogField::UseProtocol},
    {"troubleshooting", Member::Text, LogField::Troubleshooting},
    {"use_time", Member::Text, LogField::UseTime},
    {"bandwidth", Member::Text, LogField::Bandwidth},
    {"flows", Member::Flows},
    {"result", Member::Text, LogField::Result},
    {"create_at", Member::CreateAt},
};
constexpr std::size_t kMemberCount = std::size(kMembers);

// "key": and "key":, each written once by the encoder.
struct QuotedKeys {
  std::array<std::string, kMemberCount> compact, indented;
  QuotedKeys() {
    for (std::size_t i = 0; i < kMemberCount; ++i) {
      std::string q;
      json::AppendQuoted(q, kMembers[i].key);
      compact[i] = q + ":";
      indented[i] = q + ": ";
    }
  }
};
const QuotedKeys& Keys() {
  static const QuotedKeys keys;
  return keys;
}

// The listed record of a line decoded into the use log's store or read by ListedLine; indented:
// as an object standing one level deep in the list (the indentation of the download).
template <typename Line>
void AppendRecordOf(std::string& out, const Line& r, std::size_t row, bool indented) {
  const auto& keys = indented ? Keys().indented : Keys().compact;
  out += indented ? "{\n    " : "{";
  for (std::size_t i = 0; i < kMemberCount; ++i) {
    if (i) out += indented ? ",\n    " : ",";
    out += keys[i];
    const MemberSpec& m = kMembers[i];
    switch (m.kind) {
      case Member::RowIndex: AppendInt(out, static_cast<std::int64_t>(row)); break;
      case Member::Code: AppendInt(out, r.Code()); break;
      case Member::Port: AppendInt(out, r.Port()); break;
      case Member::Flows: AppendInt(out, r.Flows()); break;
      case Member::CreateAt: AppendInt(out, r.CreateAt()); break;
      case Member::Text: {
        std::string_view v = r.Json(m.field);
        // Only a non-empty map or list in "result" spans lines once indented.
        if (indented && v.size() > 2 && (v.front() == '{' || v.front() == '[')) {
          if (auto parsed = json::Parse(v)) {
            json::AppendIndented(out, *parsed, 2);
            break;
          }
        }
        out += v;
        break;
      }
    }
  }
  out += indented ? "\n  }" : "}";
}

}  // namespace

void AppendListedRecord(std::string& out, const UseLogLine& r, std::size_t row, bool indented) {
  AppendRecordOf(out, r, row, indented);
}

bool ListedLine::Read(std::string_view line) {
  if (!json::ReadCompactMembers(line, members_)) return false;
  fields_ = {};
  code_ = port_ = flows_ = createAt_ = 0;
  std::uint32_t seen = 0;
  std::size_t next = 0;  // members mostly come in the listing's order: the search starts behind the last
  for (const auto& [key, value] : members_) {
    std::size_t i = next;
    for (std::size_t tried = 0; tried < kMemberCount && key != kMembers[i].key; ++tried)
      i = i + 1 == kMemberCount ? 0 : i + 1;
    if (key != kMembers[i].key) continue;  // not listed
    next = i + 1 == kMemberCount ? 0 : i + 1;
    if (kMembers[i].kind == Member::RowIndex) continue;  // set by the listing
    if (seen & (1u << i)) return false;  // a key twice: the general parser decides which one stands
    seen |= 1u << i;
    std::int64_t* number = nullptr;
    switch (kMembers[i].kind) {
      case Member::Code: number = &code_; break;
      case Member::Port: number = &port_; break;
      case Member::Flows: number = &flows_; break;
      case Member::CreateAt: number = &createAt_; break;
      case Member::Text: {
        const LogField f = kMembers[i].field;
        if (f == LogField::Result) {
          result_.clear();
          if (!json::AppendWithSortedKeys(result_, value)) return false;
          fields_[static_cast<std::size_t>(f)] = result_;
        } else if (value.front() == '"') {
          fields_[static_cast<std::size_t>(f)] = value;  // a value of another type reads as absent
        }
        break;
      }
      case Member::RowIndex: break;
    }
    if (number && !monitor::ReadPlainInteger(value, *number)) return false;
  }
  return true;
}

std::string_view ListedLine::Json(LogField f) const {
  const std::string_view v = fields_[static_cast<std::size_t>(f)];
  if (v.empty()) return f == LogField::Result ? "null" : "\"\"";
  return v;
}

void ListedLine::Append(std::string& out, std::size_t row) const { AppendRecordOf(out, *this, row, false); }

// A stored record lists as "rowIndex" followed by its own members from "uuid" to "flows" and
// from "result" to "create_at", just as they stand: the listing's members are the record's in the
// same order, less "flow_string" and "detail".
static_assert(monitor::kStoredRecordKeys[0] == "uuid" && monitor::kStoredRecordKeys[12] == "flows" &&
              monitor::kStoredRecordKeys[13] == "flow_string" && monitor::kStoredRecordKeys[14] == "result" &&
              monitor::kStoredRecordKeys[15] == "create_at" && monitor::kStoredRecordKeys[16] == "detail");
static_assert(kMembers[1].key == "uuid" && kMembers[13].key == "flows" && kMembers[14].key == "result" &&
              kMembers[15].key == "create_at" && kMemberCount == 16);

bool AppendStoredLineListed(std::string& out, std::string_view line, std::size_t detailTail, std::size_t row) {
  constexpr std::string_view kUuid = "{\"uuid\":", kFlowString = ",\"flow_string\":", kResult = ",\"result\":",
                             kDetail = ",\"detail\":";
  // The index said where "detail" begins; the line must still be what it described.
  if (detailTail >= line.size() || line.substr(0, kUuid.size()) != kUuid ||
      line.substr(line.size() - detailTail, kDetail.size()) != kDetail)
    return false;
  const std::string_view listed = line.substr(0, line.size() - detailTail);
  // No text holds an unescaped quote and nothing before "result" is a map or a list: the first
  // ,"flow_string":" is the member, and the first ,"result": behind it too.
  const std::size_t flowString = listed.find(kFlowString);
  if (flowString == std::string_view::npos) return false;
  const std::size_t result = listed.find(kResult, flowString + kFlowString.size());
  if (result == std::string_view::npos) return false;
  out += "{\"rowIndex\":";
  AppendInt(out, static_cast<std::int64_t>(row));
  out += ',';
  out.append(listed.data() + 1, flowString - 1);
  out.append(listed.data() + result, listed.size() - result);
  out += '}';
  return true;
}

LogFilter::LogFilter(const std::string& port, const std::string& filter, const std::string& cate, std::string address,
                     std::string protocol)
    : port_(text::ToLower(port)),
      filter_(text::ToLower(filter)),
      cate_(text::ToLower(cate)),
      address_(std::move(address)),
      protocol_(std::move(protocol)) {
  if (cate_ == "all") cate_.clear();
}

bool LogFilter::Passes(const UseLogLine& r) const {
  char buf[24];
  const std::string_view portText(buf,
                                  static_cast<std::size_t>(std::to_chars(buf, buf + sizeof buf, r.Port()).ptr - buf));
  if (!port_.empty() && !text::Contains(portText, port_)) return false;
  if (!filter_.empty() || !cate_.empty()) {
    LowerInto(lower_, r.Text(LogField::Url, url_));
    if (!filter_.empty() && !text::Contains(lower_, filter_) && !text::Contains(portText, filter_)) return false;
    if (!cate_.empty() && !text::Contains(lower_, cate_)) return false;
  }
  if (!address_.empty() && !text::Contains(r.Text(LogField::Host, host_), address_)) return false;
  if (!protocol_.empty() && !text::Contains(r.Text(LogField::UseProtocol, proto_), protocol_)) return false;
  return true;
}

std::vector<std::size_t> FilterLogRows(const monitor::UseLogSnapshot& logs, const std::string& port,
                                       const std::string& filter, const std::string& cate, const std::string& address,
                                       const std::string& protocol) {
  LogFilter f(port, filter, cate, address, protocol);
  std::vector<std::size_t> rows;
  for (std::size_t k = 0, n = logs.size(); k < n; ++k) {
    const std::size_t row = n - 1 - k;
    if (f.Passes(logs.at(row))) rows.push_back(row);
  }
  return rows;
}

void AppendRecordCsv(std::vector<std::string>& fields, const UseLogLine& r, std::size_t row) {
  fields.clear();
  std::string scratch;
  for (const MemberSpec& m : kMembers) {
    switch (m.kind) {
      case Member::RowIndex: fields.push_back(std::to_string(row)); break;
      case Member::Code: fields.push_back(std::to_string(r.Code())); break;
      case Member::Port: fields.push_back(std::to_string(r.Port())); break;
      case Member::Flows: fields.push_back(std::to_string(r.Flows())); break;
      case Member::CreateAt: fields.push_back(std::to_string(r.CreateAt())); break;
      case Member::Text: {
        std::string_view v = r.Json(m.field);
        // A text as it reads; a map or list in "result" as its JSON.
        fields.emplace_back(!v.empty() && v.front() == '"' ? r.Text(m.field, scratch) : v);
        break;
      }
    }
  }
}

std::vector<std::string> RecordCsvHeader() {
  std::vector<std::string> names;
  for (const MemberSpec& m : kMembers) names.emplace_back(m.key);
  return names;
}

std::string PortSelection(const std::string& port) {
  std::string p = text::ToLower(port);
  return (p == "all proxy ports" || p == "all") ? std::string() : p;
}

void AppendRecordList(std::string& out, const monitor::UseLogSnapshot& logs, const std::vector<std::size_t>& rows) {
  if (rows.empty()) {
    out += "null";
    return;
  }
  std::size_t bytes = 2;
  for (std::size_t row : rows) bytes += logs.at(row).Size() + 160;
  out.reserve(out.size() + bytes);  // one allocation for the whole answer
  out += '[';
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i) out += ',';
    AppendListedRecord(out, logs.at(rows[i]), rows[i], false);
  }
  out += ']';
}

std::string RecordListIndented(const monitor::UseLogSnapshot& logs, const std::vector<std::size_t>& rows) {
  if (rows.empty()) return "null";
  std::string out;
  std::size_t bytes = 4;
  for (std::size_t row : rows) bytes += logs.at(row).Size() + 320;
  out.reserve(bytes);
  out += '[';
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i) out += ',';
    out += "\n  ";
    AppendListedRecord(out, logs.at(rows[i]), rows[i], true);
  }
  out += "\n]";
  return out;
}

}  // namespace vostek::api
