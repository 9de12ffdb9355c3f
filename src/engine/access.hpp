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
  std::string status;   // CheckUrlRules only: "200" or "502"
  std::string message;  // "allow" or the reason of the refusal
};

// The local address the client reached against the global whitelist. localAddress: gives that
// address as "ip:port"; asked only when there is a whitelist to hold it against (it costs a
// system call per session).
Verdict CheckLocalAddress(const std::function<std::string()>& localAddress, const config::ProxyLists& record);
// The port's URL rules: a rule that fires refuses the request. A rule's pattern (its value, in
// Base64) fires when it matches anywhere in the URL (leftmost-first syntax); a pattern that does
// not compile fires when it occurs in the URL as plain text. Each pattern is compiled once.
Verdict CheckUrlRules(const std::string& url, const config::ProxyLists& record);
// The form in which hosts and addresses are compared in every list: an address in its canonical
// text (IPv6 without brackets, an IPv4-mapped address as IPv4), a name in lower case without a
// trailing dot. Two spellings of one host give the same key.
std::string HostKey(std::string_view host);
// HostKey of the host part of "host", "host:port", "[v6]:port", "[v6]" or a bare IPv6 address.
std::string HostOf(std::string_view address);

// The client's address against the proxy whitelist and the port's address lists, the target
// against the port's domain lists. remoteAddress: the client's address as "ip:port" or
// "[ip]:port"; dstHost with or without ":port".
Verdict CheckAddressLists(const std::string& remoteAddress, const std::string& dstHost,
                          const config::ProxyLists& record);

// Standard Base64 decoded as far as it is valid: the bytes before the first fault.
std::string DecodeBase64Prefix(std::string_view text);

}  // namespace vostek::engine
