#include "util/origin.hpp"

#include "util/text.hpp"

namespace vostek::util {
namespace {

// An origin's parts: "scheme://host[:port]"; false when it has no such form or the host is no
// loopback name. The port is empty when the origin gives none.
bool SplitLoopbackOrigin(std::string_view origin, std::string_view& scheme, std::string_view& port,
                         std::string_view& after) {
  size_t sep = origin.find("://");
  if (sep == std::string_view::npos || sep == 0) return false;
  scheme = origin.substr(0, sep);
  std::string_view authority = origin.substr(sep + 3);
  const size_t slash = authority.find('/');
  after = slash == std::string_view::npos ? std::string_view() : authority.substr(slash);
  authority = authority.substr(0, slash);
  if (authority.find('@') != std::string_view::npos) return false;

  std::string_view host, rest;
  if (!authority.empty() && authority.front() == '[') {
    size_t close = authority.find(']');
    if (close == std::string_view::npos) return false;
    host = authority.substr(0, close + 1);
    rest = authority.substr(close + 1);
  } else {
    size_t colon = authority.find(':');
    host = authority.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view() : authority.substr(colon);
  }
  if (!rest.empty()) {
    if (rest.front() != ':') return false;
    for (char c : rest.substr(1))
      if (c < '0' || c > '9') return false;
  }
  port = rest.empty() ? rest : rest.substr(1);
  std::string h = text::ToLower(host);
  return h == "127.0.0.1" || h == "localhost" || h == "[::1]";
}

}  // namespace

bool IsLoopbackOrigin(std::string_view origin) {
  std::string_view scheme, port, after;
  return SplitLoopbackOrigin(origin, scheme, port, after);
}

bool IsOwnOrigin(std::string_view origin, std::int64_t port) {
  std::string_view scheme, given, after;
  if (!SplitLoopbackOrigin(origin, scheme, given, after)) return false;
  // A browser's Origin is exactly scheme, host and port: a path or an empty port is made up.
  if (text::ToLower(scheme) != "http" || !after.empty()) return false;
  if (given.empty()) return port == 80 && origin.back() != ':';
  if (given.size() > 5) return false;
  return text::IntOrZero(given) == port;
}

}  // namespace vostek::util
