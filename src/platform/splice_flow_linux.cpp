#include "platform/splice_flow.hpp"
#include "util/await_error_as_value.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cerrno>
#include <system_error>

namespace vostek::platform {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

// At most this much is moved into the pipe at a time (the pipe's own size, 16 pages).
constexpr std::size_t kSpliceChunk = 65536;

// A pipe for one burst of data: made when the source has data, closed once it is empty again.
struct Pipe {
  int read = -1;
  int write = -1;
  Pipe() {
    int fds[2];
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
      read = fds[0];
      write = fds[1];
    }
  }
  ~Pipe() {
    if (read >= 0) ::close(read);
    if (write >= 0) ::close(write);
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
};

std::string ErrnoText(int err) { return std::error_code(err, std::system_category()).message(); }

}  // namespace

asio::awaitable<SpliceResult> SpliceFlow(tcp::socket& dst, tcp::socket& src) {
  SpliceResult result;
  boost::system::error_code ec;
  src.native_non_blocking(true, ec);
  dst.native_non_blocking(true, ec);
  for (;;) {
    auto [waitErr] = co_await src.async_wait(tcp::socket::wait_read, kAwaitErrorAsValue);
    if (waitErr) {
      result.error = waitErr.message();
      co_return result;
    }
    Pipe pipe;
    if (pipe.read < 0) {
      result.unavailable = true;
      co_return result;
    }
    std::size_t inPipe = 0;
    bool paused = false;
    while (!paused && result.error.empty()) {
      ssize_t n =
          ::splice(src.native_handle(), nullptr, pipe.write, nullptr, kSpliceChunk, SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
      if (n > 0) {
        // Counted when taken: bytes whose write fails still passed through the relay.
        result.count += n;
        inPipe += static_cast<std::size_t>(n);
      } else if (n == 0) {
        result.error = "EOF";
      } else if (errno == EAGAIN) {
        paused = inPipe == 0;
      } else if (errno != EINTR) {
        result.error = ErrnoText(errno);
      }
      // Whatever was taken goes out before the direction pauses or ends.
      while (inPipe > 0) {
        ssize_t m =
            ::splice(pipe.read, nullptr, dst.native_handle(), nullptr, inPipe, SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
        if (m > 0) {
          inPipe -= static_cast<std::size_t>(m);
        } else if (m < 0 && errno == EAGAIN) {
          auto [writeErr] = co_await dst.async_wait(tcp::socket::wait_write, kAwaitErrorAsValue);
          if (writeErr) {
            result.error = writeErr.message();
            break;
          }
        } else if (m < 0 && errno == EINTR) {
          continue;
        } else {
          result.error = m == 0 ? "the connection was closed" : ErrnoText(errno);
          break;
        }
      }
    }
    if (!result.error.empty()) co_return result;
  }
}

}  // namespace vostek::platform
