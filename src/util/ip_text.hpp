// IP addresses written as text, read into their bytes (network order) in their plain form on every
// system: dotted quads for IPv4, the usual colon forms for IPv6; no zone, port or brackets.
#pragma once
#include <string>

namespace vostek {

bool ParseIpv4(const std::string& text, unsigned char (&out)[4]);
bool ParseIpv6(const std::string& text, unsigned char (&out)[16]);

}  // namespace vostek
