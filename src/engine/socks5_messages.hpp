// SOCKS5 as the proxy ports speak it to local clients: the greeting test, the request record and
// its decoder, and the reply builder. The byte work is pure; ReadSocks5Request only adds the reading.
#pragma once
#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace vostek::engine {

class BufferedConn;

// A first chunk begins a greeting when VER is 5 and NMETHODS, if it has arrived yet, is 1..254.
// The methods may still be on their way, and a request may follow in the same chunk.
bool IsSocks5Greeting(std::string_view chunk);

// The method-selection answers: no authentication, or none of the offered methods is acceptable.
inline constexpr std::string_view kSocks5NoAuth{"\x05\x00", 2};
inline constexpr std::string_view kSocks5NoAcceptableMethod{"\x05\xff", 2};

// The answer to the methods a greeting offers: no authentication when the client offered it,
// else "no acceptable methods" (the port never picks a method the client did not offer).
std::string_view Socks5MethodAnswer(std::string_view methods);

struct Request {
  std::uint8_t ver = 0;
  std::uint8_t cmd = 0;
  std::uint8_t reserve = 0;
  std::uint8_t addressType = 0;
  std::string dstAddr;  // host ":" port; an IPv6 host in brackets
  std::string dstPort;  // decimal
  std::string dstHost;  // dotted IPv4, short IPv6, or the domain as sent
  std::string bytes;    // the request as read
};

inline constexpr std::size_t kRequestCapacity = 1024;

// Decodes the request bytes.
Error DecodeRequest(std::string_view bytes, Request& req);

// Reads the request from the client, whole (the bytes its address type calls for, however they
// arrive) and no further, and decodes it. After an error req holds what was read of it.
boost::asio::awaitable<Error> ReadSocks5Request(BufferedConn& conn, Request& req);

// The 10- or 22-byte reply for a reply code and a bound address "ip:port".
std::string Socks5Reply(std::uint8_t rep, std::string_view boundAddress);

// IPv6 text in its canonical short form (RFC 5952); an IPv4-mapped address as dotted IPv4.
std::string IPv6Text(const unsigned char (&addr)[16]);

}  // namespace vostek::engine
