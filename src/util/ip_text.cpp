#include "util/ip_text.hpp"

#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/ip/address_v6.hpp>
#include <cstring>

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

}  // namespace

bool ParseIpv4(const std::string& text, unsigned char (&out)[4]) {
  boost::system::error_code ec;
  const auto address = boost::asio::ip::make_address_v4(text, ec);
  return TakeBytes(address, ec, out);
}

bool ParseIpv6(const std::string& text, unsigned char (&out)[16]) {
  // Asio would take a zone ("fe80::1%eth0") and set it aside; an address here has none.
  if (text.find('%') != std::string::npos) return false;
  boost::system::error_code ec;
  const auto address = boost::asio::ip::make_address_v6(text, ec);
  return TakeBytes(address, ec, out);
}

}  // namespace vostek
