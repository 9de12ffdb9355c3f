// Our side of the account's upstream SOCKS5 server (RFC 1928 with the RFC 1929 user name and
// password login): the messages as pure functions and the dialer that speaks them.
#pragma once
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace vostek::engine {

// host and port of "host:port" or "[v6]:port".
Error SplitHostPort(std::string_view address, std::string& host, std::string& port);

// Method offer: no authentication and, with a login, user name and password.
std::string Socks5ClientGreeting(bool withLogin);
// Method offer of user name and password alone: what a greeting sent together with the login is.
std::string Socks5LoginOnlyGreeting();
// The RFC 1929 login message (user name and password of at most 255 bytes each).
std::string Socks5LoginMessage(std::string_view user, std::string_view password);
// CONNECT request for a target "host:port".
Error Socks5ConnectRequest(std::string_view target, std::string& out);
// Meaning of a reply code from the upstream server.
std::string Socks5ReplyText(std::uint8_t rep);

class BufferedConn;

class Socks5Dialer {
 public:
  // Checks the login and the server address.
  Error Setup(std::string server, std::string user, std::string password);
  // Connects to the target through the upstream server. On success the connection is open, and
  // whatever the target sent right behind the server's reply is buffered in it. On failure
  // *reply (when given) is the SOCKS5 reply code that tells our own client the cause: the
  // upstream server's own code when it refused the connect request, else general failure.
  // With the setting upstream_handshake_in_one_write and a user name, the greeting, login and
  // request go in one write.
  boost::asio::awaitable<Error> Dial(std::string_view target, BufferedConn& conn, std::uint8_t* reply = nullptr) const;

 private:
  std::string server_, host_, port_, user_, password_;
};

inline constexpr std::size_t kSocks5LoginLimit = 255;

}  // namespace vostek::engine
