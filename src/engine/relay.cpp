#include "engine/relay.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <memory>

#include "engine/buffered_conn.hpp"
#include "platform/splice_flow.hpp"
#include "platform/socket_options.hpp"
#include "util/await_error_as_value.hpp"

namespace vostek::engine {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

// What ended one direction ("EOF" at the end of its source), and the bytes it carried.
struct CopyResult {
  std::string error;
  std::int64_t count = 0;
};

asio::awaitable<ReadResult> ReadChunk(BufferedConn& c, char* data, std::size_t n) { return c.ReadSome(data, n); }

// Nothing read ahead is waiting in our own buffer (it would be overtaken by the pipe).
bool Drained(BufferedConn& c) { return c.Buffered() == 0; }

asio::awaitable<boost::system::error_code> WriteChunk(BufferedConn& c, const char* data, std::size_t n) {
  return c.Write(std::string_view(data, n));
}

// The first reads from the upstream side are acknowledged at once (see PromptAck): they carry
// the exchanges that open a connection (a TLS handshake, a request and its answer's head), where
// an upstream that holds its next piece until the previous one is acknowledged would stall on our
// delayed acknowledgement. Later reads are a transfer in flow, where acknowledging every read at
// once raised our CPU per gigabyte from about 1.3 to 3 seconds.
constexpr int kPromptAckReads = 4;

// fromTarget: the source is the target's side (its first reads are acknowledged at once).
asio::awaitable<CopyResult> Copy(BufferedConn& dst, BufferedConn& src, bool fromTarget) {
  CopyResult result;
  try {
    // The buffer is taken when data is ready and given back after a read that did not fill it
    // (the source had no more for now), so an idle tunnel holds no buffer at all. While reads
    // come back full, the next read follows at once, with the large buffer from the second on.
    std::unique_ptr<char[]> buffer;
    std::size_t size = 0;
    int reads = 0;
    bool spliceable = true;
    for (;;) {
      if (!buffer) {
        // Waits until the source has something to read (data, end of stream or an error),
        // without holding a buffer meanwhile. Waited here, not in a coroutine of its own: an
        // idle tunnel then keeps no frame for the wait.
        if (Drained(src)) {
          auto [werr] = co_await src.Socket().async_wait(tcp::socket::wait_read, kAwaitErrorAsValue);
          if (werr) {
            result.error = werr.message();
            co_return result;
          }
        }
        size = kRelayFirstRead;
        buffer.reset(new char[size]);
      }
      auto [rerr, n] = co_await ReadChunk(src, buffer.get(), size);
      if (fromTarget && n > 0 && reads < kPromptAckReads) platform::PromptAck(src.Socket());
      ++reads;
      if (n == 0) {
        if (rerr) {
          result.error = rerr == asio::error::eof ? "EOF" : rerr.message();
          co_return result;
        }
        continue;
      }
      // Counted before the write: a chunk whose write fails still passed through the relay.
      result.count += static_cast<std::int64_t>(n);
      if (auto werr = co_await WriteChunk(dst, buffer.get(), n)) {
        result.error = werr.message();
        co_return result;
      }
      if (n < size) {
        buffer.reset();
      } else if (size < kRelayReadSize) {
        size = kRelayReadSize;
        buffer.reset(new char[size]);
      } else if (spliceable && Drained(src)) {
        // A large read came back full again: a transfer in flow. The rest of this direction
        // moves through a kernel pipe instead of our buffer.
        buffer.reset();
        platform::SpliceResult moved = co_await platform::SpliceFlow(dst.Socket(), src.Socket());
        result.count += moved.count;
        if (!moved.unavailable) {
          result.error = moved.error;
          co_return result;
        }
        spliceable = false;
      }
    }
  } catch (const std::exception& e) {
    result.error = e.what();
  } catch (...) {
    result.error = "unexpected fault in the relay";
  }
  co_return result;
}

void ShutdownSend(tcp::socket& s) {
  boost::system::error_code ec;
  s.shutdown(tcp::socket::shutdown_send, ec);
}

// Both directions run together: one as a task of its own, the other in the caller's task. A
// direction that reaches the end of its source passes the end on (the destination stops
// receiving, by shutdown) and the other direction goes on, so that a client that has said all
// it will say still gets the whole answer. When the second direction ends too, or either fails,
// both ends are closed, which ends the other. Everything runs on the session's strand, so the
// shared state below needs no lock.
struct BindState {
  explicit BindState(const asio::any_io_executor& executor, bool closeAtEnd)
      : close(closeAtEnd), toDstEnded(executor, asio::steady_timer::time_point::max()) {}
  bool close;
  std::int64_t rFlow = 0, wFlow = 0;
  std::string firstError;
  bool finished = false;
  bool halfEnded = false;
  bool toDstDone = false;
  asio::steady_timer toDstEnded;
};

// A direction has ended with r; to is the socket it wrote to.
void Finish(BindState& st, BufferedConn& dst, BufferedConn& src, const CopyResult& r, tcp::socket& to) {
  if (st.finished) return;
  if (st.firstError.empty()) st.firstError = r.error;
  if (r.error == "EOF" && !st.halfEnded) {
    st.halfEnded = true;
    ShutdownSend(to);
    return;
  }
  st.finished = true;
  if (st.close) {
    src.Close();
    dst.Close();
  }
}

// The direction from src to dst, as a task of its own. (A coroutine function with its state
// passed in, not a capturing lambda: Bind waits for it before its frame ends.)
asio::awaitable<void> ToDst(BufferedConn& dst, BufferedConn& src, BindState& st) {
  CopyResult r = co_await Copy(dst, src, true);
  st.rFlow = r.count;
  Finish(st, dst, src, r, dst.Socket());
  st.toDstDone = true;
  st.toDstEnded.cancel();
}

asio::awaitable<void> Bind(BufferedConn& dst, BufferedConn& src, RelayCallback callback, bool close) {
  auto executor = co_await asio::this_coro::executor;
  BindState st(executor, close);
  asio::co_spawn(executor, ToDst(dst, src, st), asio::detached);
  CopyResult r = co_await Copy(src, dst, false);
  st.wFlow = r.count;
  Finish(st, dst, src, r, src.Socket());
  // Both counts are final only once the other direction has ended as well.
  if (!st.toDstDone) co_await st.toDstEnded.async_wait(kAwaitErrorAsValue);
  if (callback) {
    try {
      callback(st.firstError, st.rFlow, st.wFlow);
    } catch (...) {
    }
  }
}

}  // namespace

asio::awaitable<void> RelayBothWays(BufferedConn& client, BufferedConn& target, RelayCallback callback, bool close) {
  return Bind(client, target, std::move(callback), close);
}

}  // namespace vostek::engine
