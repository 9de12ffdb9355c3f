#include "web/web_guard.hpp"

#include "util/origin.hpp"
#include "util/text.hpp"

namespace vostek::web {
namespace {

bool IsLoopbackName(std::string_view name) {
  std::string lower = text::ToLower(name);
  return lower == "127.0.0.1" || lower == "localhost" || lower == "[::1]";
}

// Splits "name:port" (name may be a bracketed IPv6 address). hasPort false when no port is given.
bool SplitHostPort(std::string_view hostPort, std::string_view& name, std::string_view& port, bool& hasPort) {
  size_t colon;
  if (!hostPort.empty() && hostPort[0] == '[') {
    size_t close = hostPort.find(']');
    if (close == std::string_view::npos) return false;
    if (close + 1 == hostPort.size()) {
      name = hostPort;
      hasPort = false;
      return true;
    }
    if (hostPort[close + 1] != ':') return false;
    colon = close + 1;
  } else {
    colon = hostPort.find(':');
    if (colon == std::string_view::npos) {
      name = hostPort;
      hasPort = false;
      return true;
    }
    if (hostPort.find(':', colon + 1) != std::string_view::npos) return false;
  }
  name = hostPort.substr(0, colon);
  port = hostPort.substr(colon + 1);
  hasPort = true;
  if (port.empty() || port.size() > 5) return false;
  for (char c : port) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

bool IsLoopbackHost(std::string_view host, std::int64_t apiPort) {
  std::string_view name, port;
  bool hasPort = false;
  if (!SplitHostPort(host, name, port, hasPort) || !IsLoopbackName(name)) return false;
  if (!hasPort) return apiPort == 80;
  return text::IntOrZero(port) == apiPort;
}

bool RequestAllowed(const GuardInput& in, std::int64_t apiPort) {
  if (in.hosts.size() != 1 || !IsLoopbackHost(in.hosts[0], apiPort)) return false;
  if (in.origins.size() > 1) return false;
  // Only the manager's own page: another local program's page (another port) may not read the
  // passwords the API hands out.
  if (in.origins.size() == 1 && !util::IsOwnOrigin(in.origins[0], apiPort)) return false;
  if (text::ToLower(text::Trim(in.fetchSite)) == "cross-site") return false;
  return true;
}

std::vector<std::pair<std::string, std::string>> CrossOriginHeaders(std::string_view origin, std::int64_t apiPort) {
  std::vector<std::pair<std::string, std::string>> h;
  if (!origin.empty() && util::IsOwnOrigin(origin, apiPort))
    h.emplace_back("Access-Control-Allow-Origin", std::string(origin));
  h.emplace_back("Access-Control-Allow-Headers",
                 "Content-Type,AccessToken,X-CSRF-Token, Authorization, Token,Auth_name,Language,Oem,Origin,"
                 "Platform,Referer,Sec-Ch-Ua,Sec-Ch-Ua-Mobile,Sec-Ch-Ua-Platform,Sec-Fetch-Dest,Sec-Fetch-Mode,"
                 "Sec-Fetch-Site,Session_id,Sign,Timestamp,Uid,Union_id,User-Agent,Version");
  h.emplace_back("Access-Control-Allow-Methods", "POST, GET, OPTIONS, PATCH");
  h.emplace_back("Access-Control-Expose-Headers",
                 "Content-Length, Access-Control-Allow-Origin, Access-Control-Allow-Headers, Content-Type");
  h.emplace_back("Access-Control-Allow-Credentials", "true");
  return h;
}

}  // namespace vostek::web
