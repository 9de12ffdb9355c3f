// Settings of TCP sockets beyond what Asio offers on every system, and a look at an idle one.
#pragma once
#include <boost/asio/ip/tcp.hpp>
#include <cstddef>

namespace vostek::platform {

// How a listening socket holds its port, set after it is opened and before it is bound. On Linux
// it may take a port whose earlier connections linger (SO_REUSEADDR, which there never lets two
// listeners share one). On Windows SO_REUSEADDR would let another program bind the same port and
// take its connections, so the socket holds the port alone (SO_EXCLUSIVEADDRUSE).
void ClaimListeningPort(boost::asio::ip::tcp::acceptor& acceptor, boost::system::error_code& ec);

// TCP keep-alive with the given idle and probe period, and no Nagle delay, set on a listening
// socket: every connection it accepts takes these options over from it, which spares each
// session four system calls.
void TuneListeningSocket(boost::asio::ip::tcp::acceptor& acceptor, int keepAliveSeconds);
void SetNoDelay(boost::asio::ip::tcp::socket& socket);
// Acknowledges what arrives at once instead of after the delayed-acknowledgement timer. An
// upstream server that writes small pieces without TCP_NODELAY holds its next piece until the
// previous one is acknowledged, so a delayed acknowledgement from us would stall every exchange
// by tens of milliseconds. The kernel clears the mode again by itself, hence a call per read.
// Does nothing where the system has no such mode.
void PromptAck(boost::asio::ip::tcp::socket& socket);

// What an idle connection has to say, looked at without waiting and without taking anything.
enum class IdleLook { Quiet, BytesWaiting, Closed, Failed };
IdleLook LookAtIdle(boost::asio::ip::tcp::socket& socket);
// Up to `size` of the bytes that have arrived, copied without taking them and without waiting;
// 0 while none have (or when the peer has closed).
std::size_t PeekArrived(boost::asio::ip::tcp::socket& socket, char* into, std::size_t size);

}  // namespace vostek::platform
