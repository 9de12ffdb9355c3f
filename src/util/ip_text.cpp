#include "util/ip_text.hpp"

#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/ip/address_v6.hpp>
#include <cstring>
#include <string_view>

namespace vostek {
namespace {

// The address's bytes in network order, when the text was one.
template <typename Address, std::size_t N>
bool TakeBytes(const Address& address, const boost::system::error_code& ec, unsigned char (&out)[N]) {
  if (ec) return false;
  const auto bytes = address.to_bytes();
  static_assert(sizeof bytes == N);
  std::memcpy(out, bytes.data(), N);
  return true;
}

// Asio reads addresses with the system's own parser, and Windows's takes more than the plain form
// (a port behind the address, "192.0.2.1:80"; parts in octal or fewer than four): the text is held
// to the plain form first, as glibc's parser holds it: four decimal parts, none with a leading zero.
bool PlainIpv4Form(const std::string& text) {
  int parts = 0;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = text.find('.', start);
    const std::string_view part = std::string_view(text).substr(start, dot == std::string::npos ? dot : dot - start);
    if (part.empty() || part.size() > 3 || (part.size() > 1 && part[0] == '0')) return false;
    for (char c : part) {
      if (c < '0' || c > '9') return false;
    }
    ++parts;
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return parts == 4;
}

// Hexadecimal groups, colons and the dots of a closing IPv4 part; nothing else (no brackets, port
// or zone, which Windows's parser would take).
bool PlainIpv6Characters(const std::string& text) {
  for (char c : text) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex && c != ':' && c != '.') return false;
  }
  return true;
}

}  // namespace

bool ParseIpv4(const std::string& text, unsigned char (&out)[4]) {
  if (!PlainIpv4Form(text)) return false;
  boost::system::error_code ec;
  const auto address = boost::asio::ip::make_address_v4(text, ec);
  return TakeBytes(address, ec, out);
}

bool ParseIpv6(const std::string& text, unsigned char (&out)[16]) {
  // Asio would take a zone ("fe80::1%eth0") and set it aside; an address here has none.
  if (!PlainIpv6Characters(text)) return false;
  boost::system::error_code ec;
  const auto address = boost::asio::ip::make_address_v6(text, ec);
  return TakeBytes(address, ec, out);
}

}  // namespace vostek
