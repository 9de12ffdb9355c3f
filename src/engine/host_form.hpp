// The form in which a target host goes upstream. The upstream SOCKS5 server resolves what it is
// given as the C library does: it reads a name up to its first NUL, takes "127.1", "2130706433"
// or "0x7f000001" for 127.0.0.1, and a browser sends a non-ASCII name in its ASCII (IDNA) form.
// The lists must judge the host the upstream will reach, so the session sends exactly the form
// they judged.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace vostek::engine {

// The dotted text of an IPv4 address written in any form the C library's resolver accepts: one
// to four parts, each decimal, octal (leading 0) or hexadecimal (leading 0x), the last one filling
// the bytes left. nullopt for anything else (names, IPv6, out-of-range parts).
std::optional<std::string> DottedIPv4(std::string_view host);

// A name with non-ASCII letters in its ASCII form (IDNA2008 with the non-transitional mapping,
// as browsers send it); nullopt when it has none or cannot be converted.
std::optional<std::string> AsciiName(std::string_view name);

// The host as the upstream is asked for it: an IPv4 address in a resolver's shortened, decimal,
// octal or hexadecimal form becomes its dotted text, a non-ASCII name its ASCII form; anything
// else stays as written. A host holding NUL or another control byte is refused, since the upstream
// would read another host than the one checked.
Error UpstreamHost(std::string_view host, std::string& out);

// The same for "host:port", "[v6]:port" or a host without a port: the port stays as written.
Error UpstreamAddress(std::string_view address, std::string& out);

}  // namespace vostek::engine
