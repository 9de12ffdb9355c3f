#include "util/origin.hpp"

#include "util/text.hpp"

namespace vostek::util {

bool IsLoopbackOrigin(std::string_view origin) {
  size_t sep = origin.find("://");
  if (sep == std::string_view::npos || sep == 0) return false;
  std::string_view authority = origin.substr(sep + 3);
  authority = authority.substr(0, authority.find('/'));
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
  std::string h = text::ToLower(host);
  return h == "127.0.0.1" || h == "localhost" || h == "[::1]";
}

}  // namespace vostek::util
