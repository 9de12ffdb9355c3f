#include "web/web_service.hpp"

#include <array>
#include <boost/asio.hpp>
#include <charconv>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "util/form_reader.hpp"
#include "web/routes.hpp"
#include "core/acceptor.hpp"
#include "core/run_blocking.hpp"
#include "core/runtime.hpp"
#include "web/web_guard.hpp"
#include "util/await_error_as_value.hpp"
#include "util/text.hpp"

namespace vostek::web {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

constexpr std::size_t kMaxHeader = 64 * 1024;
constexpr auto kIdleTimeout = std::chrono::seconds(120);
constexpr auto kTransferTimeout = std::chrono::seconds(60);
// What is read and thrown away of a refused body before the connection closes, so that the
// client gets to read the refusal instead of a reset.
constexpr std::size_t kDrainLimit = 64 * 1024 * 1024;
constexpr auto kDrainTimeout = std::chrono::seconds(5);

std::shared_ptr<tcp::acceptor> acceptor;
std::int64_t servedPort = 0;

using Parser = http::request_parser<http::string_body>;
using HttpRequest = http::request<http::string_body>;

std::vector<std::string> HeaderValues(const HttpRequest& req, http::field f) {
  std::vector<std::string> v;
  auto range = req.equal_range(f);
  for (auto it = range.first; it != range.second; ++it) v.emplace_back(it->value());
  return v;
}

bool Allowed(const HttpRequest& req) {
  GuardInput in;
  in.hosts = HeaderValues(req, http::field::host);
  in.origins = HeaderValues(req, http::field::origin);
  in.fetchSite = std::string(req["Sec-Fetch-Site"]);
  return RequestAllowed(in, servedPort);
}

api::Response PlainStatus(unsigned status, std::string body) {
  api::Response r;
  r.status = status;
  r.contentType = "text/plain; charset=utf-8";
  r.body = std::move(body);
  return r;
}

// Everything a handler reads of a request: decoded path, query, form fields and headers.
std::optional<api::Request> ToApiRequest(const HttpRequest& req) {
  api::Request r;
  r.method = std::string(req.method_string());
  std::string_view target = req.target();
  size_t q = target.find('?');
  auto path = form::PercentDecode(target.substr(0, q), false);
  if (!path || path->empty() || (*path)[0] != '/') return std::nullopt;
  r.path = std::move(*path);
  if (q != std::string_view::npos) form::ParseUrlEncoded(target.substr(q + 1), r.query);
  for (const auto& field : req) {
    r.headers.emplace(text::ToLower(field.name_string()), std::string(field.value()));
  }
  r.body = req.body();
  if (r.method == "POST" || r.method == "PUT" || r.method == "PATCH") {
    form::ParseFormBody(req[http::field::content_type], r.body, r.form);
  }
  return r;
}

// The middleware and the router: cross-origin headers on every reply, refusals of requests
// that do not come from the interface, OPTIONS answered at once, then the route's handler.
asio::awaitable<api::Response> Answer(const HttpRequest& req) {
  if (!Allowed(req)) co_return PlainStatus(403, "403 forbidden");
  if (req.method_string() == "OPTIONS") {
    api::Response r;
    r.status = 204;
    co_return r;
  }
  auto request = ToApiRequest(req);
  if (!request) co_return PlainStatus(400, "400 bad request");
  auto handler = MatchRoute(request->method, request->path);
  if (!handler) co_return PlainStatus(404, "404 page not found");
  // The job is made in a statement of its own: GCC 12 destroys temporaries of a co_await
  // expression twice.
  auto job = core::RunBlocking([h = std::move(*handler), r = std::move(*request)] { return h(r); });
  api::Response reply = co_await std::move(job);
  co_return reply;
}

http::response<http::string_body> ToHttpResponse(api::Response&& r, const HttpRequest& req, bool keepAlive) {
  http::response<http::string_body> res{static_cast<http::status>(r.status), req.version()};
  for (auto& [name, value] : CrossOriginHeaders(req[http::field::origin], servedPort)) res.set(name, value);
  if (!r.contentType.empty()) res.set(http::field::content_type, r.contentType);
  for (auto& [name, value] : r.headers) res.set(name, value);
  res.keep_alive(keepAlive);
  std::size_t size = r.body.size();
  if (req.method() == http::verb::head) {
    res.content_length(size);
  } else if (r.status == 204 || r.status == 304) {
    // No body and no length for these.
  } else {
    res.body() = std::move(r.body);
    res.prepare_payload();
  }
  return res;
}

// Reads and drops what the client still sends, then closes: a refusal sent before the body was
// read reaches the client instead of a connection reset.
asio::awaitable<void> LingeringClose(beast::tcp_stream& stream) {
  beast::error_code ec;
  stream.socket().shutdown(tcp::socket::shutdown_send, ec);
  std::array<char, 16384> sink;
  std::size_t drained = 0;
  stream.expires_after(kDrainTimeout);
  while (drained < kDrainLimit) {
    auto [rec, n] = co_await stream.async_read_some(asio::buffer(sink), kAwaitErrorAsValue);
    if (rec) break;
    drained += n;
  }
  stream.socket().close(ec);
}

template <typename Response>
asio::awaitable<bool> Write(beast::tcp_stream& stream, Response& res) {
  stream.expires_after(kTransferTimeout);
  auto [ec, n] = co_await http::async_write(stream, res, kAwaitErrorAsValue);
  co_return !ec;
}

// A body made as it is sent: in chunks (HTTP/1.1), or up to the close (HTTP/1.0). Each piece is
// made on the blocking pool, so no worker thread waits for the file it is read from.
asio::awaitable<bool> WriteStreamed(beast::tcp_stream& stream, api::Response&& r, const HttpRequest& req,
                                    bool& keepAlive) {
  http::response<http::empty_body> res{static_cast<http::status>(r.status), req.version()};
  for (auto& [name, value] : CrossOriginHeaders(req[http::field::origin], servedPort)) res.set(name, value);
  if (!r.contentType.empty()) res.set(http::field::content_type, r.contentType);
  for (auto& [name, value] : r.headers) res.set(name, value);
  const bool chunked = req.version() >= 11;
  if (!chunked) keepAlive = false;
  res.keep_alive(keepAlive);
  res.chunked(chunked);
  http::response_serializer<http::empty_body> head{res};
  stream.expires_after(kTransferTimeout);
  auto [hec, hn] = co_await http::async_write_header(stream, head, kAwaitErrorAsValue);
  if (hec) co_return false;
  if (req.method() == http::verb::head) co_return true;  // the head alone
  auto produce = std::make_shared<std::function<bool(std::string&)>>(std::move(r.stream));
  // Fills a buffer with the next piece. Two buffers take turns, each keeping the capacity of its
  // first piece, so later pieces neither grow nor touch fresh pages.
  auto nextPiece = [produce](std::string buffer) {
    return [produce, buffer = std::move(buffer)]() mutable {
      buffer.clear();
      const bool more = (*produce)(buffer);
      return std::pair<std::string, bool>(std::move(buffer), more);
    };
  };
  // A piece as it goes on the wire: inside a chunk for HTTP/1.1, as it is for HTTP/1.0. The
  // chunk's size line is kept in `sizeLine` until the write ends.
  auto writePiece = [&stream, chunked](const std::string& piece, std::string& sizeLine) {
    static constexpr char kLineEnd[] = "\r\n";
    sizeLine.clear();
    if (chunked) {
      char hex[16];
      sizeLine.assign(hex, std::to_chars(hex, hex + sizeof hex, piece.size(), 16).ptr);
      sizeLine += kLineEnd;
    }
    const std::array<asio::const_buffer, 3> parts{asio::buffer(sizeLine), asio::buffer(piece),
                                                  asio::buffer(kLineEnd, chunked ? 2 : 0)};
    stream.expires_after(kTransferTimeout);
    return asio::async_write(stream, parts, asio::deferred);
  };
  std::string piece, spare, sizeLine;
  bool more = false;
  std::tie(piece, more) = co_await core::RunBlocking(nextPiece({}));
  while (more) {
    if (piece.empty()) {  // nothing to send yet (an empty chunk would end the body)
      std::tie(piece, more) = co_await core::RunBlocking(nextPiece(std::move(piece)));
      continue;
    }
    // The next piece is made on the blocking pool while this one goes out.
    auto [order, failure, next, wec, wn] =
        co_await asio::experimental::make_parallel_group(core::RunBlocking(nextPiece(std::move(spare)), asio::deferred),
                                                         writePiece(piece, sizeLine))
            .async_wait(asio::experimental::wait_for_all(), asio::use_awaitable);
    if (failure) std::rethrow_exception(failure);
    if (wec) co_return false;
    spare = std::move(piece);
    std::tie(piece, more) = std::move(next);
  }
  if (!piece.empty()) {
    auto [wec, wn] = co_await writePiece(piece, sizeLine)(kAwaitErrorAsValue);
    if (wec) co_return false;
  }
  if (!chunked) co_return true;
  stream.expires_after(kTransferTimeout);
  auto [lec, ln] = co_await asio::async_write(stream, http::make_chunk_last(), kAwaitErrorAsValue);
  co_return !lec;
}

asio::awaitable<void> Refuse(beast::tcp_stream& stream, const HttpRequest& req, unsigned status, const char* body) {
  auto res = ToHttpResponse(PlainStatus(status, body), req, false);
  if (co_await Write(stream, res)) co_await LingeringClose(stream);
  beast::error_code ec;
  stream.socket().close(ec);
}

asio::awaitable<void> Connection(tcp::socket socket) {
  beast::tcp_stream stream(std::move(socket));
  beast::flat_buffer buffer;
  beast::error_code ignored;
  for (;;) {
    Parser parser;
    parser.header_limit(kMaxHeader);
    parser.body_limit(kMaxRequestBody);
    stream.expires_after(kIdleTimeout);
    auto [ec, n] = co_await http::async_read_header(stream, buffer, parser, kAwaitErrorAsValue);
    if (ec == http::error::body_limit) {
      co_await Refuse(stream, parser.get(), 413, "413 request entity too large");
      co_return;
    }
    if (ec) {
      if (ec != http::error::end_of_stream && ec != asio::error::eof && ec != beast::error::timeout &&
          ec != asio::error::connection_reset) {
        HttpRequest empty;
        co_await Refuse(stream, empty, 400, "400 bad request");
      }
      stream.socket().close(ignored);
      co_return;
    }
    const HttpRequest& head = parser.get();
    if (!Allowed(head)) {
      co_await Refuse(stream, head, 403, "403 forbidden");
      co_return;
    }
    if (!parser.is_done()) {
      if (beast::iequals(head[http::field::expect], "100-continue")) {
        http::response<http::empty_body> cont{http::status::continue_, head.version()};
        if (!co_await Write(stream, cont)) co_return;
      }
      stream.expires_after(kTransferTimeout);
      auto [bec, bn] = co_await http::async_read(stream, buffer, parser, kAwaitErrorAsValue);
      if (bec == http::error::body_limit) {
        co_await Refuse(stream, parser.get(), 413, "413 request entity too large");
        co_return;
      }
      if (bec) {
        stream.socket().close(ignored);
        co_return;
      }
    }
    HttpRequest req = parser.release();
    stream.expires_never();
    api::Response reply;
    try {
      reply = co_await Answer(req);
    } catch (...) {
      reply.closeWithoutReply = true;
    }
    if (reply.closeWithoutReply) {
      // A handler that failed ends its own request: no reply, the connection is closed.
      stream.socket().close(ignored);
      co_return;
    }
    bool keepAlive = req.keep_alive();
    bool written = false;
    if (reply.stream) {
      written = co_await WriteStreamed(stream, std::move(reply), req, keepAlive);
    } else {
      auto res = ToHttpResponse(std::move(reply), req, keepAlive);
      written = co_await Write(stream, res);
    }
    if (!written || !keepAlive) {
      stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
      stream.socket().close(ignored);
      co_return;
    }
  }
}

}  // namespace

bool OpenWebService(std::int64_t apiPort, std::string& error) {
  if (apiPort < 1 || apiPort > 65535) {
    error = "not a port number";
    return false;
  }
  auto a = std::make_shared<tcp::acceptor>(core::Io());
  // The pages and the API are for this machine's browser only.
  beast::error_code ec = core::OpenListening(*a, core::ListenScope::Loopback, static_cast<std::uint16_t>(apiPort));
  if (ec) {
    error = ec.message();
    return false;
  }
  acceptor = std::move(a);
  servedPort = apiPort;
  return true;
}

void ServeWebService() {
  if (!acceptor) return;
  core::StartAccepting(acceptor, [](tcp::socket socket, const tcp::endpoint&) {
    auto executor = socket.get_executor();
    asio::co_spawn(executor, Connection(std::move(socket)), asio::detached);
  });
}

}  // namespace vostek::web
