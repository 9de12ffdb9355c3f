#include "monitor/uselog_index.hpp"

#include <unistd.h>

#include <cerrno>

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

bool ReadAt(int fd, std::uint64_t offset, std::size_t size, std::string& out) {
  out.resize(size);
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::pread(fd, out.data() + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool ReadIndexEntries(int fd, std::uint64_t from, std::uint64_t to, std::vector<IndexEntry>& out) {
  out.resize(to > from ? to - from : 0);
  if (out.empty()) return true;
  const std::size_t bytes = out.size() * sizeof(IndexEntry);
  std::size_t done = 0;
  char* p = reinterpret_cast<char*>(out.data());
  const std::uint64_t at = sizeof(IndexHeader) + from * sizeof(IndexEntry);
  while (done < bytes) {
    ssize_t n = ::pread(fd, p + done, bytes - done, static_cast<off_t>(at + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace vostek::monitor
