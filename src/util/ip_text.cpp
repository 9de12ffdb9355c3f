#include "util/ip_text.hpp"

#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/ip/address_v6.hpp>
#include <cstring>

namespace vostek {

bool ParseIpv4(const std::string& text, unsigned char (&out)[4]) {
  boost::system::error_code ec;
  const auto address = boost::asio::ip::make_address_v4(text, ec);
  if (ec) return false;
  const auto bytes = address.to_bytes();
  std::memcpy(out, bytes.data(), sizeof out);
  return true;
}

bool ParseIpv6(const std::string& text, unsigned char (&out)[16]) {
  // Asio would take a zone ("fe80::1%eth0") and set it aside; an address here has none.
  if (text.find('%') != std::string::npos) return false;
  boost::system::error_code ec;
  const auto address = boost::asio::ip::make_address_v6(text, ec);
  if (ec) return false;
  const auto bytes = address.to_bytes();
  std::memcpy(out, bytes.data(), sizeof out);
  return true;
}

}  // namespace vostek
