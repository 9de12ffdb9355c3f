#include "engine/access.hpp"

#include <re2/re2.h>

#include <algorithm>
#include <mutex>

#include "config/stores.hpp"
#include "platform/network.hpp"
#include "util/console.hpp"
#include "util/text.hpp"

namespace vostek::engine {
namespace {

bool Listed(const std::vector<std::string>& list, const std::string& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// The first piece of an address text split at ":" (for "[::1]:80" that is "[").
std::string FirstPiece(const std::string& address) { return address.substr(0, address.find(':')); }

int Base64Value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::string DecodeBase64Prefix(std::string_view text) {
  // Quantum by quantum; line breaks are skipped; the quantum that holds the first fault yields
  // nothing, except a padded last quantum followed by stray bytes, which still yields its bytes.
  std::string out;
  size_t i = 0;
  for (;;) {
    int vals[4];
    int got = 0;
    bool padded = false;
    while (got < 4) {
      if (i == text.size()) {
        if (got == 0) return out;
        return out;  // incomplete quantum without padding: nothing more
      }
      unsigned char c = static_cast<unsigned char>(text[i++]);
      if (c == '\r' || c == '\n') continue;
      int v = Base64Value(c);
      if (v >= 0) {
        vals[got++] = v;
        continue;
      }
      if (c != '=' || got < 2) return out;
      if (got == 2) {
        while (i < text.size() && (text[i] == '\r' || text[i] == '\n')) ++i;
        if (i == text.size() || text[i] != '=') return out;
        ++i;
      }
      padded = true;
      break;
    }
    unsigned val = 0;
    for (int k = 0; k < got; ++k) val |= static_cast<unsigned>(vals[k]) << (18 - 6 * k);
    out += static_cast<char>((val >> 16) & 0xFF);
    if (got >= 3) out += static_cast<char>((val >> 8) & 0xFF);
    if (got == 4) out += static_cast<char>(val & 0xFF);
    if (padded) return out;
  }
}

bool RuleFires(const std::string& pattern, const std::string& url) {
  RE2::Options options;
  options.set_log_errors(false);
  options.set_longest_match(false);
  RE2 re(pattern, options);
  if (!re.ok()) return url.find(pattern) != std::string::npos;
  return RE2::PartialMatch(url, re);
}

Verdict HandleProxyIp(const std::function<std::string()>& localAddress, const config::ProxyLists&) {
  std::string whitelists;
  {
    std::lock_guard lock(config::ConfigMutex);
    whitelists = config::ProxyConfig.Default.Whites.Whitelists;
  }
  // Without a whitelist every address passes, the LAN address too: the interface list (a
  // netlink round trip, a tenth of a session's cost) is asked only when there is a list.
  if (whitelists.empty()) return {true, "", "allow"};
  std::string ip = FirstPiece(localAddress());
  std::string lan = platform::GetInternalIp();
  if (ip == lan) return {true, "", "allow"};
  auto list = text::Split(whitelists, ",");
  list.push_back("127.0.0.1");
  list.push_back(lan);
  if (Listed(list, ip)) return {true, "", "allow"};
  return {false, "", "Not on the whitelist proxy ip"};
}

Verdict HandleRules(const std::string& url, const config::ProxyLists& record) {
  for (const auto& [name, rule] : record.Rules) {
    if (rule.Action != "bandwidth" || text::ToLower(rule.ActionType) != "url") continue;
    if (RuleFires(DecodeBase64Prefix(rule.Value), url)) return {false, "502", "Not allowed to access"};
  }
  return {true, "200", "allow"};
}

Verdict HandleBlackWhite(const std::string& remoteAddress, const std::string& dstHost,
                         const config::ProxyLists& record) {
  std::string clientIp = FirstPiece(remoteAddress);
  std::string host = FirstPiece(dstHost);
  std::string proxyWhitelists;
  {
    std::lock_guard lock(config::ConfigMutex);
    proxyWhitelists = config::ProxyConfig.Default.Whites.ProxyWhitelists;
  }

  Verdict v{true, "", "allow"};
  auto refuse = [&v](const char* message) {
    v.allowed = false;
    v.message = message;
  };
  if (!proxyWhitelists.empty()) {
    auto list = text::Split(proxyWhitelists, ",");
    list.push_back("127.0.0.1");
    list.push_back(platform::GetInternalIp());
    if (!Listed(list, clientIp)) refuse("Not on the proxy whitelist proxy ip");
  }
  const auto& bw = record.BlackWhite;
  if (bw.IpEnable) {
    if (bw.IpMode == 1 && !bw.IpWhite.empty() && !Listed(text::Split(bw.IpWhite, ","), clientIp))
      refuse("Not on the ip whitelist");
    if (bw.IpMode == 2 && !bw.IpBlack.empty() && Listed(text::Split(bw.IpBlack, ","), clientIp))
      refuse("On the ip blacklist");
  }
  if (bw.DomainEnable) {
    if (bw.DomainMode == 1 && !bw.DomainWhite.empty() && !Listed(text::Split(bw.DomainWhite, ","), host))
      refuse("Not on the domain whitelist");
    if (bw.DomainMode == 2 && !bw.DomainBlack.empty() && Listed(text::Split(bw.DomainBlack, ","), host))
      refuse("On the domain blacklist");
  }
  // The four console lines of a check go out in one write: one per session instead of four.
  console::Print("remoteIp " + remoteAddress + "\nproxyWhite " + proxyWhitelists + "\nres " +
                 (v.allowed ? "true" : "false") + "\nmsg " + v.message + "\n");
  return v;
}

}  // namespace vostek::engine
