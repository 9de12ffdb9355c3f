#include "engine/host_form.hpp"

#include <array>
#include <cstdint>
#include <cstdio>

#include "platform/idna.hpp"

namespace vostek::engine {
namespace {

// One part of a resolver's IPv4 form; nullopt when it is not a number or exceeds 32 bits.
std::optional<std::uint64_t> NumberPart(std::string_view part) {
  if (part.empty()) return std::nullopt;
  std::uint64_t base = 10;
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    base = 16;
    part.remove_prefix(2);  // "0x" alone is 0, as the resolver reads it
  } else if (part.size() >= 2 && part[0] == '0') {
    base = 8;
    part.remove_prefix(1);
  }
  std::uint64_t value = 0;
  for (char c : part) {
    std::uint64_t digit;
    if (c >= '0' && c <= '9') digit = static_cast<std::uint64_t>(c - '0');
    else if (c >= 'a' && c <= 'f') digit = static_cast<std::uint64_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') digit = static_cast<std::uint64_t>(c - 'A' + 10);
    else return std::nullopt;
    if (digit >= base) return std::nullopt;
    value = value * base + digit;
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  return value;
}

bool HasNonAscii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  return false;
}

}  // namespace

std::optional<std::string> DottedIPv4(std::string_view host) {
  std::array<std::uint64_t, 4> parts{};
  std::size_t count = 0;
  for (;;) {
    size_t dot = host.find('.');
    auto part = NumberPart(host.substr(0, dot));
    if (!part || count == parts.size()) return std::nullopt;
    parts[count++] = *part;
    if (dot == std::string_view::npos) break;
    host.remove_prefix(dot + 1);
  }
  // Every part but the last is one byte; the last fills the bytes that are left.
  std::uint64_t address = 0;
  for (std::size_t i = 0; i + 1 < count; ++i) {
    if (parts[i] > 0xFF) return std::nullopt;
    address |= parts[i] << (8 * (3 - i));
  }
  const std::uint64_t last = parts[count - 1];
  if (last >> (8 * (5 - count)) != 0) return std::nullopt;
  address |= last;
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", static_cast<unsigned>(address >> 24),
                static_cast<unsigned>((address >> 16) & 0xFF), static_cast<unsigned>((address >> 8) & 0xFF),
                static_cast<unsigned>(address & 0xFF));
  return std::string(text);
}

std::optional<std::string> AsciiName(std::string_view name) {
  if (!HasNonAscii(name)) return std::nullopt;
  return platform::ToAsciiHostName(name);
}

Error UpstreamHost(std::string_view host, std::string& out) {
  for (char c : host) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      char code[8];
      std::snprintf(code, sizeof code, "0x%02x", byte);
      return std::string("the target host holds the control byte ") + code + ", which no host name holds";
    }
  }
  std::string_view name = host;
  while (!name.empty() && name.back() == '.') name.remove_suffix(1);
  if (auto dotted = DottedIPv4(name)) out = std::move(*dotted);
  else if (auto ascii = AsciiName(host)) out = std::move(*ascii);
  else out = std::string(host);
  return Error{};
}

Error UpstreamAddress(std::string_view address, std::string& out) {
  std::string_view host = address;
  std::string_view port;
  if (!address.empty() && address.front() == '[') {
    // An IPv6 address (or a name a SOCKS5 client sent with a colon in it) keeps its brackets.
    size_t close = address.find(']');
    if (close != std::string_view::npos) {
      host = address.substr(0, close + 1);
      port = address.substr(close + 1);
    }
  } else if (size_t colon = address.rfind(':'); colon != std::string_view::npos && address.find(':') == colon) {
    host = address.substr(0, colon);
    port = address.substr(colon);
  }
  std::string upstream;
  if (Error e = UpstreamHost(host, upstream)) return e;
  if (!host.empty() && host.front() == '[') upstream = std::string(host);  // an address in brackets goes as written
  out = upstream + std::string(port);
  return Error{};
}

}  // namespace vostek::engine
