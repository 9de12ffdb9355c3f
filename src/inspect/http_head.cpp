#include "inspect/http_head.hpp"

#include <cstring>

#include "util/text.hpp"

namespace vostek::inspect {

std::size_t FindHeadEnd(std::string_view d) {
  for (std::size_t i = 0; i < d.size(); ++i) {
    if (d[i] != '\n') continue;
    if (i + 1 < d.size() && d[i + 1] == '\n') return i + 2;
    if (i + 2 < d.size() && d[i + 1] == '\r' && d[i + 2] == '\n') return i + 3;
  }
  return std::string_view::npos;
}

std::string NormalizeLineEnds(std::string_view head) {
  std::string out;
  out.reserve(head.size() + 16);
  for (std::size_t i = 0; i < head.size(); ++i) {
    if (head[i] == '\n' && (i == 0 || head[i - 1] != '\r')) out += '\r';
    out += head[i];
  }
  return out;
}

int StatusOfLine(std::string_view head) {
  std::string_view line = head.substr(0, head.find('\n'));
  if (!text::StartsWith(line, "HTTP/")) return 0;
  auto sp = line.find(' ');
  if (sp == std::string_view::npos || sp + 4 > line.size()) return 0;
  std::int64_t code = 0;
  if (!text::ParseInt(line.substr(sp + 1, 3), code) || code < 100 || code > 999) return 0;
  return static_cast<int>(code);
}

bool TidyHead(boost::beast::flat_buffer& buf) {
  auto view = [&buf] { return std::string_view(static_cast<const char*>(buf.data().data()), buf.size()); };
  std::string_view data = view();
  std::size_t lead = 0;
  while (lead < data.size() && (data[lead] == '\r' || data[lead] == '\n')) ++lead;
  buf.consume(lead);
  data = view();
  std::size_t end = FindHeadEnd(data);
  if (end == std::string_view::npos) return false;
  std::string fixed = NormalizeLineEnds(data.substr(0, end));
  if (fixed.size() != end) {
    fixed.append(data.substr(end));
    buf.consume(buf.size());
    auto space = buf.prepare(fixed.size());
    std::memcpy(space.data(), fixed.data(), fixed.size());
    buf.commit(fixed.size());
  }
  return true;
}

}  // namespace vostek::inspect
