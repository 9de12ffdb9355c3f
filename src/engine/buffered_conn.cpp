#include "engine/buffered_conn.hpp"
#include "platform/socket_options.hpp"
#include "util/await_error_as_value.hpp"

#include <algorithm>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <cstring>

namespace vostek::engine {

namespace asio = boost::asio;

BufferedConn::BufferedConn(asio::ip::tcp::socket socket, std::size_t bufferSize)
    : socket_(std::move(socket)), size_(bufferSize) {}

asio::awaitable<boost::system::error_code> BufferedConn::Fill() {
  if (Buffered() > 0) co_return boost::system::error_code{};
  if (!buffer_) buffer_.reset(new char[size_]);
  start_ = end_ = 0;
  auto [ec, n] = co_await socket_.async_read_some(asio::buffer(buffer_.get(), size_), kAwaitErrorAsValue);
  end_ = n;
  co_return ec;
}

asio::awaitable<boost::system::error_code> BufferedConn::ReadMore(std::size_t limit) {
  if (Buffered() >= limit) co_return asio::error::message_size;
  if (!buffer_) {
    size_ = std::max(size_, std::min<std::size_t>(limit, 4096));
    buffer_.reset(new char[size_]);
    start_ = end_ = 0;
  }
  if (start_ > 0) {
    std::memmove(buffer_.get(), buffer_.get() + start_, Buffered());
    end_ -= start_;
    start_ = 0;
  }
  if (end_ == size_) {
    std::size_t grown = std::min(limit, size_ * 2);
    std::unique_ptr<char[]> bigger(new char[grown]);
    std::memcpy(bigger.get(), buffer_.get(), end_);
    buffer_ = std::move(bigger);
    size_ = grown;
  }
  auto [ec, n] = co_await socket_.async_read_some(asio::buffer(buffer_.get() + end_, std::min(size_, limit) - end_),
                                                  kAwaitErrorAsValue);
  end_ += n;
  co_return n > 0 ? boost::system::error_code{} : ec;
}

bool BufferedConn::IdleAndOpen() {
  if (!IsOpen() || Buffered() > 0) return false;
  return platform::LookAtIdle(socket_) == platform::IdleLook::Quiet;
}

void BufferedConn::Consume(std::size_t n) {
  start_ += std::min(n, Buffered());
  if (start_ == end_) {
    start_ = end_ = 0;
    if (releaseWhenDrained_) buffer_.reset();
  }
}

asio::awaitable<boost::system::error_code> BufferedConn::ReadExactly(char* data, std::size_t n) {
  while (n > 0) {
    auto [ec, got] = co_await ReadSome(data, n);
    if (got == 0 && ec) co_return ec;
    data += got;
    n -= got;
  }
  co_return boost::system::error_code{};
}

std::string_view BufferedConn::Peek(std::size_t n) const {
  if (!buffer_) return {};
  return std::string_view(buffer_.get() + start_, std::min(n, Buffered()));
}

asio::awaitable<ReadResult> BufferedConn::ReadSome(char* data, std::size_t size) {
  // A read smaller than the buffer (a handshake field) fills the buffer instead: what arrived
  // behind it is taken in the same system call and stays buffered for the next read.
  if (Buffered() == 0 && size < size_) {
    if (auto ec = co_await Fill(); ec && Buffered() == 0) co_return ReadResult{ec, 0};
  }
  if (Buffered() > 0) {
    std::size_t n = std::min(size, Buffered());
    std::memcpy(data, buffer_.get() + start_, n);
    start_ += n;
    if (start_ == end_) {
      start_ = end_ = 0;
      if (releaseWhenDrained_) buffer_.reset();
    }
    co_return ReadResult{boost::system::error_code{}, n};
  }
  auto [ec, n] = co_await socket_.async_read_some(asio::buffer(data, size), kAwaitErrorAsValue);
  co_return ReadResult{ec, n};
}

asio::awaitable<boost::system::error_code> BufferedConn::Write(std::string_view bytes) {
  auto [ec, n] = co_await asio::async_write(socket_, asio::buffer(bytes.data(), bytes.size()), kAwaitErrorAsValue);
  co_return ec;
}

void BufferedConn::ReleaseBufferWhenDrained() {
  releaseWhenDrained_ = true;
  if (Buffered() == 0) {
    start_ = end_ = 0;
    buffer_.reset();
  }
}

void BufferedConn::Close() { CloseConn(&socket_); }

void BufferedConn::ShutdownSend() {
  boost::system::error_code ec;
  socket_.shutdown(asio::ip::tcp::socket::shutdown_send, ec);
}

void BufferedConn::Reset() {
  Close();
  start_ = end_ = 0;
}

std::string AddressText(const asio::ip::tcp::endpoint& ep) {
  auto addr = ep.address();
  if (addr.is_v6() && addr.to_v6().is_v4_mapped()) addr = asio::ip::make_address_v4(asio::ip::v4_mapped, addr.to_v6());
  std::string port = std::to_string(ep.port());
  if (addr.is_v4()) return addr.to_string() + ":" + port;
  return "[" + addr.to_string() + "]:" + port;
}

std::string BufferedConn::LocalAddr() const {
  boost::system::error_code ec;
  auto ep = socket_.local_endpoint(ec);
  return ec ? std::string() : AddressText(ep);
}

std::string BufferedConn::RemoteAddr() const {
  if (remote_.port() != 0) return AddressText(remote_);
  boost::system::error_code ec;
  auto ep = socket_.remote_endpoint(ec);
  return ec ? std::string() : AddressText(ep);
}

void CloseConn(asio::ip::tcp::socket* socket) {
  if (!socket) return;
  try {
    boost::system::error_code ec;
    if (socket->is_open()) socket->close(ec);
  } catch (...) {
  }
}

void CloseConn(BufferedConn* conn) {
  if (conn) conn->Close();
}

}  // namespace vostek::engine
