// The access checks of a proxy port: global whitelist of local addresses, URL rules, and the
// client and destination black/white lists.
#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "config/models.hpp"

namespace vostek::engine {

struct Verdict {
  bool allowed = true;
  std::string status;   // HandleRules only: "200" or "502"
  std::string message;  // "allow" or the reason of the refusal
};

// localAddress: gives the local address the client reached, as "ip:port"; asked only when
// there is a whitelist to hold it against (it costs a system call per session).
Verdict HandleProxyIp(const std::function<std::string()>& localAddress, const config::ProxyLists& record);
Verdict HandleRules(const std::string& url, const config::ProxyLists& record);
// remoteAddress: the client's address as "ip:port"; dstHost with or without ":port".
Verdict HandleBlackWhite(const std::string& remoteAddress, const std::string& dstHost,
                         const config::ProxyLists& record);

// Standard Base64 decoded as far as it is valid: the bytes before the first fault.
std::string DecodeBase64Prefix(std::string_view text);
// A rule pattern fires when it matches anywhere in the URL (leftmost-first syntax); a pattern
// that does not compile fires when it occurs in the URL as plain text.
bool RuleFires(const std::string& pattern, const std::string& url);

}  // namespace vostek::engine
