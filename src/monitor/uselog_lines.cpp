#include "monitor/uselog_lines.hpp"

#include <algorithm>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <charconv>

#include "util/json.hpp"
#include "util/json_members.hpp"

namespace vostek::monitor {
namespace {

namespace bj = boost::json;

std::vector<const bj::key_value_pair*> SortedMembers(const bj::object& o) {
  std::vector<const bj::key_value_pair*> members;
  members.reserve(o.size());
  for (const auto& kv : o) members.push_back(&kv);
  std::stable_sort(members.begin(), members.end(),
                   [](auto* a, auto* b) { return std::string_view(a->key()) < std::string_view(b->key()); });
  return members;
}

// JSON text of a value whose objects are written with their keys in ascending byte order.
void AppendSorted(std::string& out, const bj::value& v) {
  if (v.is_object()) {
    out += '{';
    bool first = true;
    for (auto* kv : SortedMembers(v.get_object())) {
      if (!first) out += ',';
      first = false;
      json::AppendQuoted(out, kv->key());
      out += ':';
      AppendSorted(out, kv->value());
    }
    out += '}';
  } else if (v.is_array()) {
    out += '[';
    bool first = true;
    for (const auto& e : v.get_array()) {
      if (!first) out += ',';
      first = false;
      AppendSorted(out, e);
    }
    out += ']';
  } else {
    out += json::Encode(v);
  }
}

struct FieldKey {
  std::string_view key;
  LogField field;
};
constexpr FieldKey kFieldKeys[] = {
    {"uuid", LogField::Uuid},
    {"url", LogField::Url},
    {"host", LogField::Host},
    {"status", LogField::Status},
    {"time", LogField::Time},
    {"peer_proxy", LogField::PeerProxy},
    {"use_protocol", LogField::UseProtocol},
    {"troubleshooting", LogField::Troubleshooting},
    {"use_time", LogField::UseTime},
    {"bandwidth", LogField::Bandwidth},
    {"result", LogField::Result},
};

const LogField* FieldOf(std::string_view key) {
  for (const auto& fk : kFieldKeys) {
    if (fk.key == key) return &fk.field;
  }
  return nullptr;
}

}  // namespace

std::string_view UseLogLine::Members(std::size_t from, std::size_t to) const {
  return std::string_view(*text_).substr(i_->start + from, to - from);
}

std::string_view UseLogLine::Json(LogField f) const {
  const auto& span = i_->fields[static_cast<std::size_t>(f)];
  if (span.size == 0) return f == LogField::Result ? "null" : "\"\"";
  return Members(span.at, span.at + span.size);
}

std::string_view UseLogLine::Text(LogField f, std::string& scratch) const {
  std::string_view quoted = Json(f);
  if (quoted.size() < 2 || quoted.front() != '"') return {};
  if (quoted.find('\\') == std::string_view::npos) return quoted.substr(1, quoted.size() - 2);
  auto v = json::Parse(quoted);
  if (!v || !v->is_string()) return {};
  scratch.assign(v->get_string().data(), v->get_string().size());
  return scratch;
}

void UseLogLine::AppendReadBack(std::string& out, std::size_t key, std::size_t row) const {
  // Few appends of whole runs: a large list is written a record at a time.
  char keyText[40] = "\"key\":";
  char* k = std::to_chars(keyText + 6, keyText + sizeof keyText - 1, key).ptr;
  *k++ = ',';
  char rowText[48] = "\"rowIndex\":";
  char* r = std::to_chars(rowText + 11, rowText + sizeof rowText - 1, row).ptr;
  if (i_->rowAt < i_->size) *r++ = ',';
  out += '{';
  out += Members(0, i_->keyAt);
  out.append(keyText, k);
  out += Members(i_->keyAt, i_->rowAt);
  out.append(rowText, r);
  if (i_->rowAt < i_->size) out += Members(i_->rowAt, i_->size - 1);  // without the last comma
  out += '}';
}

UseLogSnapshot UseLogSnapshot::FromText(std::string_view content) {
  UseLogLines lines;
  lines.TakeContent(content);
  return lines.Snapshot();
}

bool ReadPlainInteger(std::string_view value, std::int64_t& out) {
  const char c = value.empty() ? 0 : value.front();
  if (c != '-' && (c < '0' || c > '9')) return true;  // not a number: the field reads as absent
  std::int64_t n = 0;
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
  if (ec != std::errc() || end != value.data() + value.size()) return false;
  out = n;
  return true;
}

bool UseLogLines::AddCompactLine(std::string_view line) {
  if (!json::ReadCompactMembers(line, members_)) return false;
  json::SortMembers(members_);
  LineIndex index;
  for (std::size_t i = 0; i < members_.size(); ++i) {
    const auto& [key, value] = members_[i];
    if (i > 0 && members_[i - 1].key == key) return false;  // a key twice: the general parser decides
    std::int64_t* number = key == "code" ? &index.code : key == "port" ? &index.port
                         : key == "flows" ? &index.flows : key == "create_at" ? &index.createAt : nullptr;
    if (number && !ReadPlainInteger(value, *number)) return false;
  }
  std::string& text = open_.text;
  index.start = text.size();
  auto rel = [&] { return static_cast<std::uint32_t>(text.size() - index.start); };
  bool keyPlaced = false, rowPlaced = false;
  for (const auto& [key, value] : members_) {
    if (key == "rowIndex" || key == "key") continue;  // set by the read-back itself
    if (!keyPlaced && key > "key") index.keyAt = rel(), keyPlaced = true;
    if (!rowPlaced && key > "rowIndex") index.rowAt = rel(), rowPlaced = true;
    text += '"';
    text += key;
    text += "\":";
    const std::uint32_t valueAt = rel();
    if (!json::AppendWithSortedKeys(text, value)) {
      text.resize(index.start);  // a key twice within: the general parser decides
      return false;
    }
    if (const LogField* f = FieldOf(key); f && (*f == LogField::Result || value.front() == '"'))
      index.fields[static_cast<std::size_t>(*f)] = {valueAt, rel() - valueAt};
    text += ',';
  }
  if (!keyPlaced) index.keyAt = rel();
  if (!rowPlaced) index.rowAt = rel();
  AddIndexed(index);
  return true;
}

void UseLogLines::AddLine(std::string_view line) {
  // Lines as our encoder writes them are taken as they stand; others are parsed and written anew
  // in the same form.
  if (AddCompactLine(line)) return;
  // A piece that is not a JSON object (an empty line, a damaged line) is listed with
  // "rowIndex" alone and reads as a record of zeros.
  auto parsed = json::Parse(line);
  if (parsed && parsed->is_object()) {
    AddRecord(parsed->get_object());
    return;
  }
  LineIndex index;
  index.start = open_.text.size();
  AddIndexed(index);
}

void UseLogLines::AddRecord(const bj::object& o) {
  std::string& text = open_.text;
  LineIndex index;
  index.start = text.size();
  auto rel = [&] { return static_cast<std::uint32_t>(text.size() - index.start); };
  bool keyPlaced = false, rowPlaced = false;
  for (auto* kv : SortedMembers(o)) {
    std::string_view key = kv->key();
    if (key == "rowIndex" || key == "key") continue;  // set by the read-back itself
    if (!keyPlaced && key > "key") index.keyAt = rel(), keyPlaced = true;
    if (!rowPlaced && key > "rowIndex") index.rowAt = rel(), rowPlaced = true;
    json::AppendQuoted(text, key);
    text += ':';
    const std::uint32_t valueAt = rel();
    AppendSorted(text, kv->value());
    if (const LogField* f = FieldOf(key); f && (*f == LogField::Result || kv->value().is_string()))
      index.fields[static_cast<std::size_t>(*f)] = {valueAt, rel() - valueAt};
    text += ',';
  }
  if (!keyPlaced) index.keyAt = rel();
  if (!rowPlaced) index.rowAt = rel();
  json::Read(o, "code", index.code);
  json::Read(o, "port", index.port);
  json::Read(o, "flows", index.flows);
  json::Read(o, "create_at", index.createAt);
  AddIndexed(index);
}

void UseLogLines::AddIndexed(LineIndex index) {
  index.size = static_cast<std::uint32_t>(open_.text.size() - index.start);
  open_.lines.push_back(index);
  if (open_.lines.size() == UseLogSnapshot::kChunkLines) {
    open_.text.shrink_to_fit();
    sealed_.push_back(std::make_shared<const LineChunk>(std::move(open_)));
    open_ = LineChunk();
  }
}

void UseLogLines::TakeContent(std::string_view content) {
  std::string joined;
  if (!tail_.empty()) {
    joined = tail_ + std::string(content);
    content = joined;
  }
  std::size_t start = 0;
  for (std::size_t lf; (lf = content.find('\n', start)) != std::string_view::npos; start = lf + 1)
    AddLine(content.substr(start, lf - start));
  tail_ = std::string(content.substr(start));
}

UseLogSnapshot UseLogLines::Snapshot() const {
  UseLogSnapshot s;
  s.sealed_ = sealed_;
  if (!open_.lines.empty()) s.open_ = std::make_shared<const LineChunk>(open_);
  return s;
}

bool AppendReadBackList(const UseLogSnapshot& lines, std::size_t& key, std::string& out, std::size_t limit) {
  const std::size_t n = lines.size();
  if (key == 0) out += '[';
  while (key < n) {
    if (key) out += ',';
    const std::size_t row = n - 1 - key;
    lines.at(row).AppendReadBack(out, key, row);
    ++key;
    if (out.size() >= limit && key < n) return false;
  }
  out += ']';
  return true;
}

}  // namespace vostek::monitor
