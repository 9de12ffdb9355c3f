// A connection of a session (the client's, and the upstream one of a plain-HTTP exchange), read
// through a buffer so that bytes can be looked at without being consumed and a message can be
// read whole without taking bytes of the next one. Writes and closing go straight to the socket.
// The buffer is made at the first read that needs it.
#pragma once
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>

namespace vostek::engine {

using ReadResult = std::tuple<boost::system::error_code, std::size_t>;

class BufferedConn {
 public:
  BufferedConn(boost::asio::ip::tcp::socket socket, std::size_t bufferSize);

  // Reads once from the socket into the empty buffer (at most the buffer size). Returns the
  // read's error; bytes already buffered make it a no-op.
  boost::asio::awaitable<boost::system::error_code> Fill();
  // Reads once more behind the bytes already buffered, growing the buffer up to limit bytes in
  // all. Returns the read's error; message_size when limit bytes are buffered already.
  boost::asio::awaitable<boost::system::error_code> ReadMore(std::size_t limit);
  // Up to n buffered bytes, not consumed.
  std::string_view Peek(std::size_t n) const;
  std::size_t Buffered() const { return end_ - start_; }
  // Drops n buffered bytes (at most what is buffered).
  void Consume(std::size_t n);
  // Reads exactly n bytes (buffered ones first); what arrived behind them stays buffered.
  boost::asio::awaitable<boost::system::error_code> ReadExactly(char* data, std::size_t n);

  // Buffered bytes first; from the socket only when the buffer is empty (through the buffer when
  // size is smaller than it).
  boost::asio::awaitable<ReadResult> ReadSome(char* data, std::size_t size);
  // Writes all bytes in one operation.
  boost::asio::awaitable<boost::system::error_code> Write(std::string_view bytes);

  // Once the buffer has been drained it is given back, so an idle relayed connection keeps
  // only its socket.
  void ReleaseBufferWhenDrained();

  void Close();
  // Ends our sending: the peer reads to the end of what we wrote, then sees the end of the stream.
  void ShutdownSend();
  // Closes the socket and forgets what was buffered, so that the connection can be opened again.
  void Reset();
  bool IsOpen() const { return socket_.is_open(); }
  // A kept connection that can carry a new request: open, nothing unread in it, and the peer
  // has neither ended nor reset it (looked at without waiting).
  bool IdleAndOpen();
  boost::asio::ip::tcp::socket& Socket() { return socket_; }
  // "ip:port" (IPv4, also for IPv4-mapped peers) or "[ip]:port"; empty when unknown.
  std::string LocalAddr() const;
  std::string RemoteAddr() const;
  // The peer's address as the accept reported it: RemoteAddr then needs no system call.
  void KnowRemote(const boost::asio::ip::tcp::endpoint& peer) { remote_ = peer; }

 private:
  boost::asio::ip::tcp::socket socket_;
  std::unique_ptr<char[]> buffer_;
  std::size_t size_;
  std::size_t start_ = 0;
  std::size_t end_ = 0;
  bool releaseWhenDrained_ = false;
  boost::asio::ip::tcp::endpoint remote_{};  // port 0 while not known
};

// Address text of an endpoint as the checks and records use it.
std::string AddressText(const boost::asio::ip::tcp::endpoint& ep);

// Closes a socket; never fails.
void CloseConn(boost::asio::ip::tcp::socket* socket);
void CloseConn(BufferedConn* conn);

}  // namespace vostek::engine
