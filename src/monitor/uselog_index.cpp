#include "monitor/uselog_index.hpp"

#include "monitor/usage_record.hpp"
#include "monitor/uselog_lines.hpp"
#include "util/json.hpp"
#include "util/json_members.hpp"

namespace vostek::monitor {
namespace {

// Where the members of a stored record stand.
constexpr std::size_t kResultAt = 14, kDetailAt = 16;
static_assert(kStoredRecordKeys[kResultAt] == "result" && kStoredRecordKeys[kDetailAt] == "detail");

bool IsListedNumber(std::string_view key) {
  return key == "code" || key == "port" || key == "flows" || key == "create_at";
}

bool IsPlainInteger(std::string_view value) {
  std::int64_t n;
  return (value.front() == '-' || (value.front() >= '0' && value.front() <= '9')) && ReadPlainInteger(value, n);
}

// LineFacts::detailTail of a line whose members the compact reader found: 0 when the line has
// not the stored shape.
std::uint16_t DetailTail(std::string_view line, const std::vector<json::MemberText>& members) {
  if (members.size() != kStoredRecordKeys.size()) return 0;
  for (std::size_t i = 0; i < members.size(); ++i) {
    const auto& [key, value] = members[i];
    if (key != kStoredRecordKeys[i]) return 0;
    if (i == kResultAt || i == kDetailAt) continue;  // a map or any other value
    if (IsListedNumber(key) ? !IsPlainInteger(value) : value.front() != '"') return 0;
  }
  const std::string_view result = members[kResultAt].value;
  if (result.find('{') != std::string_view::npos) {
    std::string sorted;
    if (!json::AppendWithSortedKeys(sorted, result) || sorted != result) return 0;
  }
  // The comma stands two bytes before the key's text: ,"detail"
  const std::size_t comma = static_cast<std::size_t>(members[kDetailAt].key.data() - line.data()) - 2;
  const std::size_t tail = line.size() - comma;
  return tail < 65536 ? static_cast<std::uint16_t>(tail) : 0;
}

// Whether every object within the value has its keys in ascending order.
bool SortedThroughout(const boost::json::value& v) {
  if (const auto* a = v.if_array()) {
    for (const auto& e : *a)
      if (!SortedThroughout(e)) return false;
    return true;
  }
  const auto* o = v.if_object();
  if (!o) return true;
  const boost::json::key_value_pair* last = nullptr;
  for (const auto& kv : *o) {
    if (last && !(last->key() < kv.key())) return false;
    if (!SortedThroughout(kv.value())) return false;
    last = &kv;
  }
  return true;
}

// Whether an object, once encoded, has the stored shape (see kStoredShape) up to "detail".
bool HasStoredShape(const boost::json::object& record) {
  if (record.size() != kStoredRecordKeys.size()) return false;
  std::size_t i = 0;
  for (const auto& [key, value] : record) {
    if (key != kStoredRecordKeys[i]) return false;
    if (i == kResultAt) {
      if (!SortedThroughout(value)) return false;
    } else if (i != kDetailAt && !(IsListedNumber(key) ? value.is_int64() : value.is_string())) {
      return false;
    }
    ++i;
  }
  return true;
}

// The facts of a line of the stored shape, from its members: the numbers are plain integers
// there; a text with an escape is left to the parser (false).
bool FactsOfMembers(const std::vector<json::MemberText>& members, LineFacts& f) {
  for (const auto& [key, value] : members) {
    std::int64_t* number = key == "code"        ? &f.code
                           : key == "port"      ? &f.port
                           : key == "flows"     ? &f.flows
                           : key == "create_at" ? &f.createAt
                                                : nullptr;
    if (number) {
      ReadPlainInteger(value, *number);
      continue;
    }
    std::string* text = key == "host" ? &f.host : key == "use_protocol" ? &f.protocol : nullptr;
    if (!text) continue;
    const std::string_view inner = value.substr(1, value.size() - 2);
    if (inner.find('\\') != std::string_view::npos) return false;
    text->assign(inner);
  }
  return true;
}

}  // namespace

ProtocolCode CodeOfProtocol(std::string_view text) {
  if (text.empty()) return ProtocolCode::Empty;
  if (text == "socks5") return ProtocolCode::Socks5;
  if (text == "http") return ProtocolCode::Http;
  if (text == "https") return ProtocolCode::Https;
  return ProtocolCode::Other;
}

std::string_view ProtocolCodeText(ProtocolCode code) {
  switch (code) {
    case ProtocolCode::Socks5: return "socks5";
    case ProtocolCode::Http: return "http";
    case ProtocolCode::Https: return "https";
    case ProtocolCode::Empty:
    case ProtocolCode::Other: break;
  }
  return "";
}

LineFacts FactsOf(const boost::json::object& o) {
  LineFacts f;
  json::Read(o, "code", f.code);
  json::Read(o, "port", f.port);
  json::Read(o, "flows", f.flows);
  json::Read(o, "create_at", f.createAt);
  json::Read(o, "host", f.host);
  json::Read(o, "use_protocol", f.protocol);
  return f;
}

LineFacts DecodeLine(std::string_view line) {
  thread_local std::vector<json::MemberText> members;
  std::uint16_t tail = 0;
  if (json::ReadCompactMembers(line, members) && (tail = DetailTail(line, members)) > 0) {
    LineFacts f;
    f.detailTail = tail;
    if (FactsOfMembers(members, f)) return f;
  }
  auto parsed = json::Parse(line);
  if (!parsed || !parsed->is_object()) return {};
  LineFacts f = FactsOf(parsed->get_object());
  f.detailTail = tail;
  return f;
}

RecordLine EncodeRecordLine(boost::json::object record) {
  RecordLine line;
  line.facts = FactsOf(record);
  if (!HasStoredShape(record)) {
    line.text = json::Encode(record);
    return line;
  }
  // "detail" is encoded on its own behind the rest, so that where it begins is known.
  const boost::json::value detail = std::move(record.at("detail"));
  record.erase("detail");
  line.text = json::Encode(record);
  line.text.pop_back();  // the closing brace
  const std::size_t comma = line.text.size();
  line.text += ",\"detail\":";
  line.text += json::Encode(detail);
  line.text += '}';
  const std::size_t tail = line.text.size() - comma;
  if (tail < 65536) line.facts.detailTail = static_cast<std::uint16_t>(tail);
  return line;
}

IndexEntry EntryOf(const LineFacts& facts, std::uint64_t offset, std::size_t length) {
  IndexEntry e;
  e.offset = offset;
  e.createAt = facts.createAt;
  e.port = facts.port;
  e.length = static_cast<std::uint32_t>(length);
  e.protocol = static_cast<std::uint8_t>(CodeOfProtocol(facts.protocol));
  if (facts.detailTail > 0) {
    e.flags = kStoredShape;
    e.detailTail = facts.detailTail;
  }
  return e;
}

std::string IndexPathFor(const std::string& useLogPath) { return useLogPath + ".idx"; }

bool ReadAt(const platform::File& file, std::uint64_t offset, std::size_t size, std::string& out) {
  out.resize(size);
  return file.ReadAt(out.data(), size, offset);
}

bool ReadIndexEntries(const platform::File& index, std::uint64_t from, std::uint64_t to, std::vector<IndexEntry>& out) {
  out.resize(to > from ? to - from : 0);
  if (out.empty()) return true;
  return index.ReadAt(out.data(), out.size() * sizeof(IndexEntry), sizeof(IndexHeader) + from * sizeof(IndexEntry));
}

}  // namespace vostek::monitor
