#include "monitor/uselog_index.hpp"

#include "util/json.hpp"

namespace vostek::monitor {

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
  auto parsed = json::Parse(line);
  if (!parsed || !parsed->is_object()) return {};
  return FactsOf(parsed->get_object());
}

IndexEntry EntryOf(const LineFacts& facts, std::uint64_t offset, std::size_t length) {
  IndexEntry e;
  e.offset = offset;
  e.createAt = facts.createAt;
  e.port = facts.port;
  e.length = static_cast<std::uint32_t>(length);
  e.protocol = static_cast<std::uint8_t>(CodeOfProtocol(facts.protocol));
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
