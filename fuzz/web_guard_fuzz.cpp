// The management web service's guard on arbitrary Host, Origin and Sec-Fetch-Site values: a
// request is let in only when its one Host names a loopback name with the service's port and no
// foreign origin or cross-site fetch comes with it. Checked against a plain reading of that rule.
// Input: lines; "H value" is a Host header, "O value" an Origin header, "S value" the
// Sec-Fetch-Site header; the service's port is 80 when the input's first byte is odd, else 8080.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "web/web_guard.hpp"
#include "util/origin.hpp"

using namespace vostek;

namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool LoopbackName(std::string_view name) {
  std::string n = Lower(name);
  return n == "127.0.0.1" || n == "localhost" || n == "[::1]";
}

// name ":" 1-5 digits naming the port, or the bare name on port 80.
bool ExpectedHost(std::string_view host, std::int64_t port) {
  if (LoopbackName(host)) return port == 80;
  size_t colon = host.rfind(':');
  if (colon == std::string_view::npos || !LoopbackName(host.substr(0, colon))) return false;
  std::string_view digits = host.substr(colon + 1);
  if (digits.empty() || digits.size() > 5) return false;
  std::int64_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  return n == port;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  const std::int64_t port = size > 0 && (data[0] & 1) ? 80 : 8080;
  web::GuardInput guard;
  bool haveSite = false;
  for (size_t start = 0; start <= in.size();) {
    size_t end = in.find('\n', start);
    if (end == std::string_view::npos) end = in.size();
    std::string_view line = in.substr(start, end - start);
    start = end + 1;
    if (line.size() < 2 || line[1] != ' ') continue;
    std::string value(line.substr(2));
    if (line[0] == 'H') guard.hosts.push_back(value);
    else if (line[0] == 'O') guard.origins.push_back(value);
    else if (line[0] == 'S' && !haveSite) guard.fetchSite = value, haveSite = true;
  }
  bool allowed = web::RequestAllowed(guard, port);
  for (const auto& h : guard.hosts)
    if (web::IsLoopbackHost(h, port) != ExpectedHost(h, port)) std::abort();
  if (allowed) {
    if (guard.hosts.size() != 1 || !ExpectedHost(guard.hosts[0], port) || guard.origins.size() > 1) std::abort();
    if (Lower(guard.fetchSite) == "cross-site") std::abort();
  }
  // An origin let in names a loopback host, and only such an origin is echoed for credentials.
  for (const auto& o : guard.origins) {
    bool loop = util::IsLoopbackOrigin(o);
    if (loop) {
      size_t sep = o.find("://");
      std::string_view authority = std::string_view(o).substr(sep + 3);
      authority = authority.substr(0, authority.find('/'));
      size_t colon = authority.front() == '[' ? authority.find(']') + 1 : authority.find(':');
      if (!LoopbackName(authority.substr(0, colon))) std::abort();
    }
    bool echoed = false;
    for (const auto& [name, value] : web::CrossOriginHeaders(o))
      if (name == "Access-Control-Allow-Origin") echoed = value == o;
    if (echoed != (loop && !o.empty())) std::abort();
  }
  return 0;
}
