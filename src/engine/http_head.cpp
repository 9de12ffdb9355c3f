#include "engine/http_head.hpp"

#include "util/text.hpp"

namespace vostek::engine {
namespace {

bool EqualFold(std::string_view a, std::string_view b) { return text::ToLower(a) == text::ToLower(b); }

}  // namespace

std::pair<bool, std::string> ToOriginForm(std::string_view head, std::string_view method) {
  std::pair<bool, std::string> unchanged{false, std::string(head)};
  const size_t m = method.size();
  if (head.size() <= 9 || head.size() <= m || !EqualFold(head.substr(0, m), method) || head[m] != ' ') return unchanged;
  // The target must be an absolute plain-HTTP URL; origin form and other schemes stay as sent.
  size_t h = head.find_first_not_of(' ', m);
  if (h == std::string_view::npos || head.size() - h < 7 || !EqualFold(head.substr(h, 7), "http://")) return unchanged;
  std::string_view clientMethod = head.substr(0, m);
  // Where the URL ends: the space before the version, or the end of the request line.
  size_t urlEnd = head.find_first_of(" \r\n", h);
  if (urlEnd == std::string_view::npos) urlEnd = head.size();
  // The path starts at the first "/" after the host; a URL without one gets "/" (a query that
  // follows the host directly is kept).
  size_t pathStart = head.find_first_of("/?#", h + 7);
  if (pathStart == std::string_view::npos || pathStart > urlEnd) pathStart = urlEnd;
  if (pathStart < head.size() && head[pathStart] == '/')
    return {true, std::string(clientMethod) + " " + std::string(head.substr(pathStart))};
  return {true, std::string(clientMethod) + " /" + std::string(head.substr(pathStart))};
}

bool IsHTTP(std::string_view chunk) {
  static constexpr std::string_view methods[] = {"GET",     "HEAD",    "POST",  "PUT",  "DELETE",
                                                 "CONNECT", "OPTIONS", "TRACE", "PATCH"};
  for (auto name : methods) {
    if (text::StartsWith(chunk, name) || text::StartsWith(chunk, text::ToLower(name))) return true;
  }
  return false;
}

std::string RewriteHead(std::string_view head) {
  for (std::string_view method : {"GET", "POST", "OPTIONS"}) {
    auto [done, out] = ToOriginForm(head, method);
    if (done) return out;
  }
  return std::string(head);
}

}  // namespace vostek::engine
