#include "engine/http_head.hpp"

#include "util/text.hpp"

namespace vostek::engine {
namespace {

bool EqualFold(std::string_view a, std::string_view b) { return text::ToLower(a) == text::ToLower(b); }

// tchar of RFC 9110: the characters a method name is made of.
bool IsTokenChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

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

HttpStart LooksLikeHttp(std::string_view chunk) {
  std::size_t n = 0;
  while (n < chunk.size() && IsTokenChar(chunk[n])) ++n;
  if (n == chunk.size()) return n == 0 ? HttpStart::No : HttpStart::Undecided;
  // A request line that ends after its method is still HTTP (and refused as a bad request).
  const char after = chunk[n];
  return n > 0 && (after == ' ' || after == '\r' || after == '\n') ? HttpStart::Yes : HttpStart::No;
}

bool IsHTTP(std::string_view chunk) { return LooksLikeHttp(chunk) == HttpStart::Yes; }

std::string RewriteHead(std::string_view head) {
  const std::size_t space = head.find(' ');
  if (space == std::string_view::npos || space == 0) return std::string(head);
  return ToOriginForm(head, head.substr(0, space)).second;
}

}  // namespace vostek::engine
