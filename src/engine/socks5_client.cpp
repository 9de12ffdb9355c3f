#include "engine/socks5_client.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include "core/settings.hpp"
#include "engine/buffered_conn.hpp"
#include "platform/socket_options.hpp"
#include "util/await_error_as_value.hpp"
#include "util/ip_text.hpp"
#include "util/text.hpp"

namespace vostek::engine {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

Error SplitHostPort(std::string_view address, std::string& host, std::string& port) {
  auto fail = [&address](const char* why) { return std::string(why) + " in address \"" + std::string(address) + "\""; };
  size_t colon = address.rfind(':');
  if (colon == std::string_view::npos) return fail("missing port");
  if (!address.empty() && address[0] == '[') {
    size_t close = address.find(']');
    if (close == std::string_view::npos) return fail("missing ']'");
    if (close + 1 == address.size()) return fail("missing port");
    if (close + 1 != colon) return fail("unexpected text after ']'");
    host = std::string(address.substr(1, close - 1));
  } else {
    host = std::string(address.substr(0, colon));
    if (host.find(':') != std::string::npos) return fail("too many colons");
  }
  port = std::string(address.substr(colon + 1));
  return Error{};
}

std::string Socks5ClientGreeting(bool withLogin) {
  return withLogin ? std::string("\x05\x02\x00\x02", 4) : std::string("\x05\x01\x00", 3);
}

std::string Socks5LoginOnlyGreeting() { return std::string("\x05\x01\x02", 3); }

std::string Socks5LoginMessage(std::string_view user, std::string_view password) {
  std::string out;
  out += '\x01';
  out += static_cast<char>(user.size());
  out += user;
  out += static_cast<char>(password.size());
  out += password;
  return out;
}

Error Socks5ConnectRequest(std::string_view target, std::string& out) {
  std::string host, port;
  if (Error e = SplitHostPort(target, host, port)) return "invalid target: " + e.Message();
  if (host.empty()) return "invalid target \"" + std::string(target) + "\": the host is empty";
  unsigned portNumber = 0;
  bool portOk = !port.empty() && port.size() <= 5;
  for (char c : port) {
    if (c < '0' || c > '9') portOk = false;
    else portNumber = portNumber * 10 + static_cast<unsigned>(c - '0');
  }
  if (!portOk || portNumber > 65535) return "invalid target \"" + std::string(target) + "\": bad port \"" + port + "\"";
  out.assign("\x05\x01\x00", 3);
  unsigned char v4[4];
  unsigned char addr[16];
  if (ParseIpv4(host, v4)) {
    out += '\x01';
    out.append(reinterpret_cast<char*>(v4), 4);
  } else if (ParseIpv6(host, addr)) {
    out += '\x04';
    out.append(reinterpret_cast<char*>(addr), 16);
  } else {
    if (host.size() > 255)
      return "invalid target: the host name is " + std::to_string(host.size()) +
             " bytes long; SOCKS5 allows at most 255";
    out += '\x03';
    out += static_cast<char>(host.size());
    out += host;
  }
  out += static_cast<char>(portNumber >> 8);
  out += static_cast<char>(portNumber & 0xFF);
  return Error{};
}

std::string Socks5ReplyText(std::uint8_t rep) {
  switch (rep) {
    case 1: return "general SOCKS server failure";
    case 2: return "connection not allowed by ruleset";
    case 3: return "network unreachable";
    case 4: return "host unreachable";
    case 5: return "connection refused";
    case 6: return "TTL expired";
    case 7: return "command not supported";
    case 8: return "address type not supported";
    default: return "unknown reply code " + std::to_string(rep);
  }
}

Error Socks5Dialer::Setup(std::string server, std::string user, std::string password) {
  if (user.size() > kSocks5LoginLimit)
    return "the upstream user name is " + std::to_string(user.size()) +
           " bytes long; a SOCKS5 login allows at most 255 bytes";
  if (password.size() > kSocks5LoginLimit)
    return "the upstream password is " + std::to_string(password.size()) +
           " bytes long; a SOCKS5 login allows at most 255 bytes";
  if (Error e = SplitHostPort(server, host_, port_)) return "invalid upstream SOCKS5 server: " + e.Message();
  server_ = std::move(server);
  user_ = std::move(user);
  password_ = std::move(password);
  return Error{};
}

asio::awaitable<Error> Socks5Dialer::Dial(std::string_view targetView, BufferedConn& conn, std::uint8_t* reply) const {
  tcp::socket& socket = conn.Socket();
  const std::string target(targetView);
  if (reply) *reply = 1;
  const std::string where = "upstream SOCKS5 server " + server_;
  std::string request;
  if (Error e = Socks5ConnectRequest(target, request)) co_return e;

  // A server given by its address is connected at once; only a name goes through the resolver
  // (getaddrinfo on the resolver's own thread, which would otherwise cost every session).
  boost::system::error_code aec;
  const auto address = asio::ip::make_address(host_, aec);
  std::int64_t portNumber = 0;
  const bool numeric = !aec && text::ParseInt(port_, portNumber) && portNumber >= 0 && portNumber <= 65535;
  if (numeric) {
    auto [cec] = co_await socket.async_connect(tcp::endpoint(address, static_cast<unsigned short>(portNumber)),
                                               kAwaitErrorAsValue);
    if (cec) co_return "cannot connect to the " + where + ": " + cec.message();
  } else {
    tcp::resolver resolver(co_await asio::this_coro::executor);
    auto [rec, endpoints] = co_await resolver.async_resolve(host_, port_, kAwaitErrorAsValue);
    if (rec) co_return "cannot resolve the " + where + ": " + rec.message();
    auto [cec, ep] = co_await asio::async_connect(socket, endpoints, kAwaitErrorAsValue);
    if (cec) co_return "cannot connect to the " + where + ": " + cec.message();
  }
  platform::SetNoDelay(socket);

  auto write = [&socket](const std::string& bytes) -> asio::awaitable<boost::system::error_code> {
    auto [ec, n] = co_await asio::async_write(socket, asio::buffer(bytes), kAwaitErrorAsValue);
    co_return ec;
  };
  // Each answer is read through the connection's buffer: a whole answer in one system call, and
  // bytes the target sends right behind the last one stay buffered for the relay.
  auto read = [&conn](unsigned char* data, std::size_t n) -> asio::awaitable<boost::system::error_code> {
    co_return co_await conn.ReadExactly(reinterpret_cast<char*>(data), n);
  };
  auto lost = [&where](const char* step, const boost::system::error_code& ec) {
    return "the " + where + " closed the connection " + step + ": " + ec.message();
  };

  const bool withLogin = !user_.empty() || !password_.empty();
  // In one write only the login is offered, so that the login and the request may follow the
  // greeting before the server has chosen.
  const bool inOneWrite = !user_.empty() && core::GetSettings().upstreamHandshakeInOneWrite;
  if (inOneWrite) {
    if (auto ec = co_await write(Socks5LoginOnlyGreeting() + Socks5LoginMessage(user_, password_) + request))
      co_return lost("before the greeting", ec);
  } else if (auto ec = co_await write(Socks5ClientGreeting(withLogin))) {
    co_return lost("before the greeting", ec);
  }
  unsigned char choice[2];
  if (auto ec = co_await read(choice, 2)) co_return lost("during the greeting", ec);
  if (choice[0] != 5)
    co_return "the " + where + " does not speak SOCKS5 (version byte " + std::to_string(choice[0]) + ")";
  if (choice[1] == 0xFF)
    co_return "the " + where +
        (inOneWrite  ? " does not accept a user name and password login"
         : withLogin ? " accepts neither no authentication nor a user name and password"
                     : " requires a login, but the port has no upstream user name and password");
  if (choice[1] == 2) {
    if (!withLogin) co_return "the " + where + " chose a user name and password login that was not offered";
    if (user_.empty()) co_return "the " + where + " requires a user name, but the port's upstream user name is empty";
    if (!inOneWrite) {
      if (auto ec = co_await write(Socks5LoginMessage(user_, password_))) co_return lost("before the login", ec);
    }
    unsigned char status[2];
    if (auto ec = co_await read(status, 2)) co_return lost("during the login", ec);
    if (status[1] != 0) co_return "the " + where + " refused the user name and password";
  } else if (choice[1] == 0 && inOneWrite) {
    co_return "the " + where + " chose no authentication, which was not offered";
  } else if (choice[1] != 0) {
    co_return "the " + where + " chose an unsupported authentication method " + std::to_string(choice[1]);
  }

  if (!inOneWrite) {
    if (auto ec = co_await write(request)) co_return lost("before the connect request", ec);
  }
  unsigned char head[5];
  if (auto ec = co_await read(head, 5)) co_return lost("before replying to the connect request", ec);
  if (head[0] != 5) co_return "the " + where + " sent a malformed reply (version byte " + std::to_string(head[0]) + ")";
  if (head[1] != 0) {
    if (reply && head[1] <= 8) *reply = head[1];
    co_return "the " + where + " could not connect to " + target + ": " + Socks5ReplyText(head[1]) + " (reply code " +
        std::to_string(head[1]) + ")";
  }
  std::size_t rest = 0;  // bytes of the bound address and port after the first 5
  switch (head[3]) {
    case 1: rest = 4 - 1 + 2; break;
    case 4: rest = 16 - 1 + 2; break;
    case 3: rest = static_cast<std::size_t>(head[4]) + 2; break;
    default: co_return "the " + where + " sent a reply with unknown address type " + std::to_string(head[3]);
  }
  unsigned char bound[258];
  if (auto ec = co_await read(bound, rest)) co_return lost("inside the connect reply", ec);
  // Each earlier reply was acknowledged by our next message. After this one the target may speak
  // first (a banner) while the client has nothing to send yet, so it is acknowledged at once.
  platform::PromptAck(socket);
  co_return Error{};
}

}  // namespace vostek::engine
