#include "monitor/monitor_server.hpp"

#include <charconv>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "core/acceptor.hpp"
#include "core/run_blocking.hpp"
#include "core/runtime.hpp"
#include "core/settings.hpp"
#include "monitor/list_pacer.hpp"
#include "monitor/message_queue.hpp"
#include "monitor/monitor_client.hpp"
#include "monitor/uselog.hpp"
#include "util/await_error_as_value.hpp"
#include "platform/console.hpp"
#include "util/origin.hpp"
#include "util/text.hpp"

namespace vostek::monitor {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using boost::system::error_code;

// The one subprotocol the page may ask for; it is named after the header that carries it.
constexpr const char* kSubprotocol = "Sec-WebSocket-Protocol";
constexpr const char* kPath = "/monitoring";
constexpr auto kRequestReadLimit = std::chrono::seconds(30);
// A list goes out as one text message in frames of about this size, each written from the lines
// kept in memory into one reused buffer: a large log is never assembled whole.
constexpr std::size_t kListFrameBytes = 256 * 1024;

using WakeChannel = asio::experimental::concurrent_channel<void(error_code)>;

// One connected page: its WebSocket, its outgoing queue and the signal that wakes its writer.
// Both tasks run on the connection's strand, so the stream is never used from two threads.
struct Connection {
  explicit Connection(beast::tcp_stream&& stream)
      : ws(std::move(stream)), wake(std::make_shared<WakeChannel>(ws.get_executor(), 1)) {
    std::weak_ptr<WakeChannel> weak = wake;
    queue = std::make_shared<MessageQueue>([weak] {
      if (auto w = weak.lock()) w->try_send(error_code{});  // a wake already pending is enough
    });
  }
  websocket::stream<beast::tcp_stream> ws;
  std::shared_ptr<WakeChannel> wake;
  std::shared_ptr<MessageQueue> queue;
  ListPacer pacer;
  std::string frame;  // the list frame being written
  // Asked for with "?newest=N": the first message holds the newest N records, every later one
  // the records that came since the message before (sequence numbers up to sentUpTo are sent).
  std::uint64_t newest = 0;
  std::uint64_t sentUpTo = 0;
};

// Closes the page's network connection under connectionMutex; true when it was still open.
bool CloseConnection(Connection& c) {
  std::lock_guard lock(ConnectionMutex());
  auto& socket = beast::get_lowest_layer(c.ws).socket();
  if (!socket.is_open()) return false;
  error_code ec;
  socket.shutdown(tcp::socket::shutdown_both, ec);
  socket.close(ec);
  return !ec;
}

// A page that asked for the newest records never gets more than this in one message; older
// ones it reads through the log API.
constexpr std::uint64_t kMaxNewest = 1000;

// The whole use log, newest first, as one text message; tells the pacer what it cost.
asio::awaitable<error_code> SendUseLog(Connection& c, const UseLogReader& reader) {
  std::uint64_t key = 0;
  bool last = false;
  ListPacer::Clock::duration cost{};
  c.ws.text(true);
  while (!last) {
    const auto t0 = ListPacer::Clock::now();
    c.frame.clear();
    // Read from the file on the blocking pool, a frame at a time.
    last = co_await core::RunBlocking([&] { return AppendReadBackList(reader, key, c.frame, kListFrameBytes); });
    cost += ListPacer::Clock::now() - t0;
    auto [ec, n] = co_await c.ws.async_write_some(last, asio::buffer(c.frame), kAwaitErrorAsValue);
    if (ec) co_return ec;
  }
  if (c.frame.capacity() > 2 * kListFrameBytes) c.frame = std::string();  // one very large record
  c.pacer.Sent(cost, ListPacer::Clock::now());
  co_return error_code{};
}

// The records the page has not had yet (at most the newest kMaxNewest; at the first message the
// newest N), newest first; nothing when none came.
asio::awaitable<error_code> SendNewRecords(Connection& c, const UseLogReader& reader, bool first) {
  const std::uint64_t end = reader.Count();
  std::uint64_t from = 0;
  if (first) {
    from = end > c.newest ? end - c.newest : 0;
  } else {
    // Records cleared or trimmed away since are below the base.
    from = c.sentUpTo > reader.Base() ? c.sentUpTo - reader.Base() : 0;
    if (from >= end) co_return error_code{};
    if (end - from > kMaxNewest) from = end - kMaxNewest;
  }
  c.sentUpTo = reader.Base() + end;
  c.frame.clear();
  co_await core::RunBlocking([&] {
    AppendReadBackRange(reader, from, end, c.frame);
    return true;
  });
  c.ws.text(true);
  auto [ec, n] = co_await c.ws.async_write(asio::buffer(c.frame), kAwaitErrorAsValue);
  if (c.frame.capacity() > 2 * kListFrameBytes) c.frame = std::string();
  co_return ec;
}

// Sends what the queue holds, in order: echoes as they are, use-log entries as the whole log
// read at the moment of sending, each held back as the pacer says while later records join it.
asio::awaitable<void> Write(std::shared_ptr<Connection> c) {
  asio::steady_timer hold(c->ws.get_executor());
  if (c->newest) {
    // The newest records at once, whether or not any arrive.
    auto reader = co_await core::RunBlocking([] { return OpenUseLogReader(); });
    if (auto ec = co_await SendNewRecords(*c, reader, true)) {
      console::Print(std::string("client [") + webId + "] write message err: " + ec.message() + " \n");
      if (CloseConnection(*c)) console::Print(std::string("client [") + webId + "]\xEF\xBC\x9A[8]");
      co_return;
    }
  }
  for (;;) {
    if (auto requested = c->queue->ListAtFront()) {
      auto due = c->pacer.Due(*requested);
      if (due > ListPacer::Clock::now()) {
        hold.expires_at(due);
        co_await hold.async_wait(kAwaitErrorAsValue);
        continue;  // the log may have been emptied meanwhile
      }
    }
    auto entry = c->queue->TryTake();
    if (!entry) {
      if (c->queue->Finished()) co_return;  // page gone and replaced: nothing can reach it
      co_await c->wake->async_receive(kAwaitErrorAsValue);
      continue;
    }
    error_code ec;
    if (entry->useLogList) {
      // The first use may wait for the index to be read: keep it off the worker threads.
      auto reader = co_await core::RunBlocking([] { return OpenUseLogReader(); });
      if (c->queue->Generation() != entry->generation) continue;  // the log was emptied meanwhile
      // (Not a conditional expression: GCC 12 runs both awaits of one.)
      if (c->newest) ec = co_await SendNewRecords(*c, reader, false);
      else ec = co_await SendUseLog(*c, reader);
    } else {
      c->ws.text(true);
      auto [wec, sent] = co_await c->ws.async_write(asio::buffer(entry->bytes), kAwaitErrorAsValue);
      ec = wec;
    }
    if (ec) {
      console::Print(std::string("client [") + webId + "] write message err: " + ec.message() + " \n");
      break;
    }
  }
  if (CloseConnection(*c)) console::Print(std::string("client [") + webId + "]\xEF\xBC\x9A[8]");
}

// Echoes every message of the page back to it through the queue, until the page goes away.
asio::awaitable<void> Read(std::shared_ptr<Connection> c) {
  beast::flat_buffer buffer;
  for (;;) {
    auto [ec, n] = co_await c->ws.async_read(buffer, kAwaitErrorAsValue);
    if (ec) break;  // a close message, a broken connection
    c->queue->PutEcho(beast::buffers_to_string(buffer.data()));
    buffer.consume(buffer.size());
  }
  CloseConnection(*c);
  c->queue->MarkReadEnded();
}

bool OffersOurSubprotocol(const http::request<http::string_body>& req) {
  auto range = req.equal_range(http::field::sec_websocket_protocol);
  for (auto it = range.first; it != range.second; ++it) {
    for (const auto& name : text::Split(it->value(), ",")) {
      if (text::Trim(name) == kSubprotocol) return true;
    }
  }
  return false;
}

asio::awaitable<void> WriteRefusal(beast::tcp_stream& stream, unsigned version, http::status status, std::string body,
                                   bool keepAlive) {
  http::response<http::string_body> res{status, version};
  res.set(http::field::content_type, "text/plain; charset=utf-8");
  res.set("X-Content-Type-Options", "nosniff");
  res.body() = std::move(body);
  res.keep_alive(keepAlive);
  res.prepare_payload();
  co_await http::async_write(stream, res, kAwaitErrorAsValue);
}

// The "/monitoring" request: upgrade, install as the current client, start its two tasks.
// "?newest=N" (1 to kMaxNewest) on the upgrade: the page wants the newest N records, then what
// arrives; 0 without it (the whole log with every record).
std::uint64_t NewestAskedFor(std::string_view target) {
  const std::size_t q = target.find('?');
  if (q == std::string_view::npos) return 0;
  for (auto part : text::Split(target.substr(q + 1), "&")) {
    std::string_view p = part;
    if (p.substr(0, 7) != "newest=") continue;
    std::uint64_t n = 0;
    auto [end, ec] = std::from_chars(p.data() + 7, p.data() + p.size(), n);
    if (ec != std::errc() || end != p.data() + p.size() || n == 0) return 0;
    return std::min(n, kMaxNewest);
  }
  return 0;
}

asio::awaitable<void> AcceptMonitorClient(beast::tcp_stream stream, http::request<http::string_body> req,
                                          std::int64_t apiPort) {
  // The monitoring page is served by the management web service: its origin is that service's,
  // at the API port, not this server's own port. No other page may read the log.
  auto origin = req.find(http::field::origin);
  if (origin != req.end() && !util::IsOwnOrigin(origin->value(), apiPort)) {
    co_await WriteRefusal(stream, req.version(), http::status::forbidden, "Forbidden\n", false);
    console::Print("websocket connect error: request origin not allowed: " + std::string(origin->value()));
    co_return;
  }
  const bool offered = OffersOurSubprotocol(req);
  stream.expires_never();  // from here the WebSocket keeps its own time limits
  auto c = std::make_shared<Connection>(std::move(stream));
  c->newest = NewestAskedFor(req.target());
  websocket::stream_base::timeout limits{std::chrono::seconds(30), websocket::stream_base::none(), false};
  c->ws.set_option(limits);
  c->ws.auto_fragment(false);  // a list goes out as one frame, in as few writes as possible
  c->ws.set_option(websocket::stream_base::decorator([offered](websocket::response_type& res) {
    if (offered) res.set(http::field::sec_websocket_protocol, kSubprotocol);
  }));
  // A request that is no valid upgrade is answered with the refusal by the accept itself.
  auto [ec] = co_await c->ws.async_accept(req, kAwaitErrorAsValue);
  if (ec) {
    console::Print("websocket connect error: " + ec.message());
    co_return;
  }
  InstallClient(c->queue);
  asio::co_spawn(c->ws.get_executor(), Read(c), asio::detached);
  asio::co_spawn(c->ws.get_executor(), Write(c), asio::detached);
}

// One accepted connection: plain HTTP until "/monitoring" upgrades it; other paths get 404.
asio::awaitable<void> ServeConnection(tcp::socket socket, std::int64_t apiPort) {
  beast::tcp_stream stream(std::move(socket));
  beast::flat_buffer buffer;
  for (;;) {
    http::request_parser<http::string_body> parser;
    parser.body_limit(64 * 1024);
    stream.expires_after(kRequestReadLimit);
    auto [ec, n] = co_await http::async_read(stream, buffer, parser, kAwaitErrorAsValue);
    if (ec) co_return;
    auto req = parser.release();
    std::string_view target = req.target();
    std::string_view path = target.substr(0, target.find('?'));
    if (path == kPath) {
      co_await AcceptMonitorClient(std::move(stream), std::move(req), apiPort);
      co_return;
    }
    bool keepAlive = req.keep_alive();
    co_await WriteRefusal(stream, req.version(), http::status::not_found, "404 page not found\n", keepAlive);
    if (!keepAlive) co_return;
  }
}

}  // namespace

Error StartMonitorServer(std::int64_t port, std::int64_t apiPort) {
  if (port <= 0 || port > 65535) return "invalid monitoring port " + std::to_string(port);
  // The page that connects is served from the loopback address; nobody else needs the log.
  auto acceptor = std::make_shared<tcp::acceptor>(core::Io());
  error_code ec = core::OpenListening(*acceptor, core::ListenScope::Loopback, static_cast<std::uint16_t>(port));
  if (ec) return "listen tcp 127.0.0.1:" + std::to_string(port) + ": " + ec.message();
  // A page's connection runs a reader and a writer over one stream, on a strand of its own.
  core::StartAccepting(
      std::move(acceptor),
      [apiPort](tcp::socket socket, const tcp::endpoint&) {
        auto strand = socket.get_executor();
        asio::co_spawn(strand, ServeConnection(std::move(socket), apiPort), asio::detached);
      },
      core::ConnectionExecutor::OwnStrand);
  return {};
}

}  // namespace vostek::monitor
