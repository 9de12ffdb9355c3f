#include "platform/socket_options.hpp"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <mstcpip.h>

#include <algorithm>

// The keep-alive options of Windows 10 (ws2ipdef.h); older headers lack their names.
#ifndef TCP_KEEPIDLE
#define TCP_KEEPIDLE 3
#endif
#ifndef TCP_KEEPINTVL
#define TCP_KEEPINTVL 17
#endif

namespace vostek::platform {
namespace {

SOCKET Native(boost::asio::ip::tcp::socket& socket) { return socket.native_handle(); }

// Whether bytes (or the peer's end) wait on the socket, looked at without waiting.
bool Readable(SOCKET s) {
  fd_set read;
  FD_ZERO(&read);
  FD_SET(s, &read);
  timeval now{0, 0};
  return ::select(0, &read, nullptr, nullptr, &now) == 1;
}

}  // namespace

void ClaimListeningPort(boost::asio::ip::tcp::acceptor& acceptor, boost::system::error_code& ec) {
  BOOL on = TRUE;
  if (::setsockopt(acceptor.native_handle(), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on),
                   sizeof on) != 0)
    ec.assign(::WSAGetLastError(), boost::asio::error::get_system_category());
}

// Accepted sockets take the listening socket's options over on Windows too.
void TuneListeningSocket(boost::asio::ip::tcp::acceptor& acceptor, int keepAliveSeconds) {
  const SOCKET s = acceptor.native_handle();
  BOOL on = TRUE;
  DWORD seconds = static_cast<DWORD>(keepAliveSeconds);
  ::setsockopt(s, SOL_SOCKET, SO_KEEPALIVE, reinterpret_cast<const char*>(&on), sizeof on);
  ::setsockopt(s, IPPROTO_TCP, TCP_KEEPIDLE, reinterpret_cast<const char*>(&seconds), sizeof seconds);
  ::setsockopt(s, IPPROTO_TCP, TCP_KEEPINTVL, reinterpret_cast<const char*>(&seconds), sizeof seconds);
  ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
}

void SetNoDelay(boost::asio::ip::tcp::socket& socket) {
  boost::system::error_code ec;
  socket.set_option(boost::asio::ip::tcp::no_delay(true), ec);
}

// Windows has no mode that acknowledges at once per read.
void PromptAck(boost::asio::ip::tcp::socket&) {}

IdleLook LookAtIdle(boost::asio::ip::tcp::socket& socket) {
  const SOCKET s = Native(socket);
  if (!Readable(s)) return IdleLook::Quiet;
  char byte;
  const int n = ::recv(s, &byte, 1, MSG_PEEK);
  if (n == 0) return IdleLook::Closed;
  if (n > 0) return IdleLook::BytesWaiting;
  return ::WSAGetLastError() == WSAEWOULDBLOCK ? IdleLook::Quiet : IdleLook::Failed;
}

std::size_t PeekArrived(boost::asio::ip::tcp::socket& socket, char* into, std::size_t size) {
  const SOCKET s = Native(socket);
  if (!Readable(s)) return 0;
  const int n = ::recv(s, into, static_cast<int>(std::min<std::size_t>(size, 1 << 30)), MSG_PEEK);
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

}  // namespace vostek::platform
