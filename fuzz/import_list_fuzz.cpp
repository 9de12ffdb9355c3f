// The reader of pasted proxy lists on arbitrary text: every line is taken, rejected or skipped,
// the line numbers rise, a taken line has a server with a port and a login a SOCKS5 upstream can
// carry, and a rejected line says why.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "api/import_lines.hpp"

using namespace vostek::api;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  std::size_t last = 0;
  for (const ImportLine& l : ParseImportText(in)) {
    if (l.line <= last) std::abort();
    last = l.line;
    if (l.kind == ImportLineKind::Rejected && l.reason.empty()) std::abort();
    if (l.kind != ImportLineKind::Entry) continue;
    const ImportEntry& e = l.entry;
    if (e.server.find(':') == std::string::npos || e.username.empty() || e.password.empty()) std::abort();
    if (e.username.size() > kMaxLoginBytes || e.password.size() > kMaxLoginBytes) std::abort();
    if (e.localPort && (*e.localPort < 1 || *e.localPort > 65535)) std::abort();
  }
  (void)ParseImportLine(in);
  return 0;
}
