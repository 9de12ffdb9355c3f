#include "platform/socket_options.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>

namespace vostek::platform {

void ClaimListeningPort(boost::asio::ip::tcp::acceptor& acceptor, boost::system::error_code& ec) {
  acceptor.set_option(boost::asio::ip::tcp::acceptor::reuse_address(true), ec);
}

void TuneListeningSocket(boost::asio::ip::tcp::acceptor& acceptor, int keepAliveSeconds) {
  const int fd = acceptor.native_handle();
  int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &keepAliveSeconds, sizeof keepAliveSeconds);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &keepAliveSeconds, sizeof keepAliveSeconds);
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

void SetNoDelay(boost::asio::ip::tcp::socket& socket) {
  boost::system::error_code ec;
  socket.set_option(boost::asio::ip::tcp::no_delay(true), ec);
}

void PromptAck(boost::asio::ip::tcp::socket& socket) {
  int on = 1;
  ::setsockopt(socket.native_handle(), IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
}

IdleLook LookAtIdle(boost::asio::ip::tcp::socket& socket) {
  char byte;
  ssize_t n = ::recv(socket.native_handle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  if (n == 0) return IdleLook::Closed;
  if (n > 0) return IdleLook::BytesWaiting;
  return errno == EAGAIN || errno == EWOULDBLOCK ? IdleLook::Quiet : IdleLook::Failed;
}

std::size_t PeekArrived(boost::asio::ip::tcp::socket& socket, char* into, std::size_t size) {
  const ssize_t n = ::recv(socket.native_handle(), into, size, MSG_PEEK | MSG_DONTWAIT);
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

}  // namespace vostek::platform
