#include "engine/socks5_messages.hpp"

#include <array>
#include <boost/asio/use_awaitable.hpp>
#include <cstring>

#include "engine/buffered_conn.hpp"
#include "util/ip_text.hpp"

namespace vostek::engine {

std::string_view Socks5MethodAnswer(std::string_view methods) {
  return methods.find('\0') == std::string_view::npos ? kSocks5NoAcceptableMethod : kSocks5NoAuth;
}

bool IsSocks5Greeting(std::string_view chunk) {
  if (chunk.empty() || static_cast<unsigned char>(chunk[0]) != 5) return false;
  if (chunk.size() == 1) return true;
  unsigned n = static_cast<unsigned char>(chunk[1]);
  return n >= 1 && n <= 254;
}

std::string IPv6Text(const unsigned char (&a)[16]) {
  static constexpr unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  if (std::memcmp(a, mapped, 12) == 0)
    return std::to_string(a[12]) + "." + std::to_string(a[13]) + "." + std::to_string(a[14]) + "." +
           std::to_string(a[15]);
  unsigned groups[8];
  for (int i = 0; i < 8; ++i) groups[i] = (a[2 * i] << 8) | a[2 * i + 1];
  // The longest run of two or more zero groups (the first of equal runs) becomes "::".
  int bestStart = -1, bestLen = 0;
  for (int i = 0; i < 8;) {
    if (groups[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && groups[j] == 0) ++j;
    if (j - i > bestLen && j - i >= 2) {
      bestStart = i;
      bestLen = j - i;
    }
    i = j;
  }
  std::string out;
  char buf[8];
  for (int i = 0; i < 8; ++i) {
    if (i == bestStart) {
      out += "::";
      i += bestLen - 1;
      continue;
    }
    if (!out.empty() && out.back() != ':') out += ':';
    std::snprintf(buf, sizeof buf, "%x", groups[i]);
    out += buf;
  }
  return out;
}

Error DecodeRequest(std::string_view bytes, Request& req) {
  auto at = [&bytes](size_t i) -> unsigned char { return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0; };
  req = Request{};
  req.ver = at(0);
  req.cmd = at(1);
  req.reserve = at(2);
  req.addressType = at(3);
  if (req.ver != 5) return "sosck version supported";
  std::string host;
  switch (req.addressType) {
    case 1:
      host = std::to_string(at(4)) + "." + std::to_string(at(5)) + "." + std::to_string(at(6)) + "." +
             std::to_string(at(7));
      break;
    case 3:
      if (bytes.size() < 7)
        return "socks5 request too short: a domain name request needs at least 7 bytes, got " +
               std::to_string(bytes.size());
      host = std::string(bytes.substr(5, bytes.size() - 2 - 5));
      break;
    case 4: {
      unsigned char a[16];
      for (int i = 0; i < 16; ++i) a[i] = at(4 + static_cast<size_t>(i));
      host = IPv6Text(a);
      break;
    }
    default: break;
  }
  unsigned port = bytes.size() >= 2 ? (at(bytes.size() - 2) << 8) | at(bytes.size() - 1) : 0;
  req.dstHost = host;
  req.dstPort = std::to_string(port);
  req.dstAddr = host.find(':') == std::string::npos ? host + ":" + req.dstPort : "[" + host + "]:" + req.dstPort;
  req.bytes = std::string(bytes);
  return Error{};
}

boost::asio::awaitable<Error> ReadSocks5Request(BufferedConn& conn, Request& req) {
  req = Request{};
  std::string bytes(4, '\0');
  auto lost = [](const boost::system::error_code& ec) { return "read req data fail,ERR: " + ec.message(); };
  if (auto ec = co_await conn.ReadExactly(bytes.data(), 4)) co_return lost(ec);
  if (bytes[0] != 5) co_return DecodeRequest(bytes, req);
  // The rest by the address type: exactly the request, so that what follows it stays unread.
  std::size_t rest = 0;
  switch (static_cast<unsigned char>(bytes[3])) {
    case 1: rest = 4 + 2; break;
    case 4: rest = 16 + 2; break;
    case 3: {
      char length = 0;
      if (auto ec = co_await conn.ReadExactly(&length, 1)) co_return lost(ec);
      bytes += length;
      if (length == 0) co_return "socks5 request names an empty domain";
      rest = static_cast<unsigned char>(length) + 2;
      break;
    }
    default:
      (void)DecodeRequest(bytes, req);  // for the address type that the reply names
      co_return "socks5 request with unknown address type " + std::to_string(static_cast<unsigned char>(bytes[3]));
  }
  std::size_t have = bytes.size();
  bytes.resize(have + rest);
  if (auto ec = co_await conn.ReadExactly(bytes.data() + have, rest)) co_return lost(ec);
  co_return DecodeRequest(bytes, req);
}

std::string Socks5Reply(std::uint8_t rep, std::string_view boundAddress) {
  size_t colon = boundAddress.rfind(':');
  std::string host(boundAddress.substr(0, colon == std::string_view::npos ? boundAddress.size() : colon));
  unsigned port = 0;
  if (colon != std::string_view::npos) {
    for (char c : boundAddress.substr(colon + 1)) {
      if (c < '0' || c > '9') {
        port = 0;
        break;
      }
      port = (port * 10 + static_cast<unsigned>(c - '0')) & 0xFFFF;
    }
  }
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  unsigned char v4[4] = {0, 0, 0, 0};
  unsigned char v6[16] = {};
  bool isV4 = ParseIpv4(host, v4);
  if (!isV4 && ParseIpv6(host, v6)) {
    static constexpr unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (std::memcmp(v6, mapped, 12) == 0) {
      std::memcpy(v4, v6 + 12, 4);
      isV4 = true;
    }
  }
  std::string out;
  out += '\x05';
  out += static_cast<char>(rep);
  out += '\x00';
  if (isV4) {
    out += '\x01';
    out.append(reinterpret_cast<const char*>(v4), 4);
  } else {
    out += '\x04';
    out.append(reinterpret_cast<const char*>(v6), 16);
  }
  out += static_cast<char>(port >> 8);
  out += static_cast<char>(port & 0xFF);
  return out;
}

}  // namespace vostek::engine
