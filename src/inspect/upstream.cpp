#include "inspect/upstream.hpp"

#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <cstring>
#include <optional>

#include "inspect/http_head.hpp"
#include "util/console.hpp"

namespace vostek::inspect {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

namespace {

constexpr auto kConnectTimeout = 30s;
// Sites may think long before they answer; an exchange that hears nothing for this long ends.
constexpr auto kIoTimeout = 300s;
constexpr auto kIdleTimeout = 90s;
constexpr std::size_t kMaxHead = 64 * 1024;

constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);

bool IsAddress(const std::string& host) {
  boost::system::error_code ec;
  asio::ip::make_address(host, ec);
  return !ec;
}

std::string SiteKey(const Route& route, const Origin& site) {
  return route.Key() + " " + site.scheme + "://" + site.Authority(true);
}

template <class Stream>
beast::tcp_stream& Lowest(Stream& s) {
  return beast::get_lowest_layer(s);
}

// Fills the buffer until it holds a whole head (tidied for the strict parser). False with the
// reason when the peer closed or failed first.
template <class Stream>
asio::awaitable<bool> ReadHead(Stream& s, beast::flat_buffer& buf, std::string& error) {
  for (;;) {
    if (TidyHead(buf)) co_return true;
    if (buf.size() > kMaxHead) {
      error = "the answer's head is larger than 64 KB";
      co_return false;
    }
    Lowest(s).expires_after(kIoTimeout);
    auto [ec, n] = co_await s.async_read_some(buf.prepare(16 * 1024), kTuple);
    if (ec) {
      error = ec == asio::error::eof || ec == asio::ssl::error::stream_truncated ? "the connection was closed" : ec.message();
      co_return false;
    }
    buf.commit(n);
  }
}

std::string TlsFailure(beast::ssl_stream<beast::tcp_stream>& tls, const boost::system::error_code& ec) {
  long verify = SSL_get_verify_result(tls.native_handle());
  if (verify != X509_V_OK) return std::string("certificate verify failed: ") + X509_verify_cert_error_string(verify);
  return ec.message();
}

}  // namespace

struct UpstreamConnection {
  std::string key;
  std::optional<beast::tcp_stream> tcp;
  std::optional<beast::ssl_stream<beast::tcp_stream>> tls;
  beast::flat_buffer buffer;
  bool absoluteTarget = false;    // plain HTTP through a proxy
  bool originAfterFirst = false;  // the proxy port relays the rest of the connection to the site as is
  int requestsSent = 0;
  std::chrono::steady_clock::time_point idleSince;

  beast::tcp_stream& Lowest() { return tls ? beast::get_lowest_layer(*tls) : *tcp; }

  // An idle connection the peer has closed in the meantime reads as end of stream at once.
  bool LooksAlive() {
    char byte;
    ssize_t n = ::recv(Lowest().socket().native_handle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n == 0) return false;
    if (n > 0) return tls.has_value();  // stray bytes on a plain connection: not reusable
    return errno == EAGAIN || errno == EWOULDBLOCK;
  }
};

struct Upstream::TlsContext {
  ssl::context ctx{ssl::context::tls_client};
};

namespace {

enum class Failure { None, Write, NoAnswer, Other };

// One request and its whole answer on an open connection.
template <class Stream>
asio::awaitable<Failure> Exchange(Stream& s, UpstreamConnection& conn, http::request<http::string_body>& req,
                                  std::int64_t maxBody, UpstreamResponse& out, bool& reusable) {
  reusable = false;
  Lowest(s).expires_after(kIoTimeout);
  auto [wec, written] = co_await http::async_write(s, req, kTuple);
  if (wec) {
    out.error = "cannot send the request: " + wec.message();
    co_return Failure::Write;
  }
  std::optional<http::response_parser<http::string_body>> parser;
  for (;;) {
    std::string error;
    bool nothingYet = conn.buffer.size() == 0;
    if (!co_await ReadHead(s, conn.buffer, error)) {
      out.error = "no answer from the site: " + error;
      co_return nothingYet ? Failure::NoAnswer : Failure::Other;
    }
    parser.emplace();
    parser->header_limit(kMaxHead);
    parser->body_limit(static_cast<std::uint64_t>(maxBody));
    if (req.method() == http::verb::head) parser->skip(true);
    auto [hec, hn] = co_await http::async_read_header(s, conn.buffer, *parser, kTuple);
    if (hec == http::error::body_limit) {
      // The head announced more than an exchange may hold: the head is there, the body is not read.
      out.headAt = std::chrono::steady_clock::now();
      out.headAtWall = std::chrono::system_clock::now();
      out.head = parser->get().base();
      out.bodyError = "the answer's body is larger than " + std::to_string(maxBody) + " bytes";
      co_return Failure::None;
    }
    if (hec) {
      out.error = "the site's answer is not HTTP: " + hec.message();
      co_return Failure::Other;
    }
    unsigned status = parser->get().result_int();
    if (status < 100) {
      // The parser takes any three digits; "099" is no HTTP status and would be passed on as one.
      out.error = "the site's answer is not HTTP: status " + std::to_string(status);
      co_return Failure::Other;
    }
    if (status >= 200) break;
    if (status == 101) {
      out.error = "the site switched protocols, which the inspection port does not relay";
      co_return Failure::Other;
    }
    // Interim answers (100 Continue, 103 Early Hints) are not the response.
  }
  out.headAt = std::chrono::steady_clock::now();
  out.headAtWall = std::chrono::system_clock::now();
  out.head = parser->get().base();
  if (auto length = parser->content_length()) out.contentLength = static_cast<std::int64_t>(*length);
  if (!parser->is_done()) {
    Lowest(s).expires_after(kIoTimeout);
    auto [bec, bn] = co_await http::async_read(s, conn.buffer, *parser, kTuple);
    if (bec) {
      out.bodyError = bec == http::error::body_limit
                          ? "the answer's body is larger than " + std::to_string(maxBody) + " bytes"
                          : "the answer's body broke off: " + bec.message();
      co_return Failure::None;
    }
  }
  out.body = std::move(parser->get().body());
  reusable = parser->keep_alive() && conn.buffer.size() == 0;
  co_return Failure::None;
}

}  // namespace

Upstream::Upstream(asio::any_io_executor executor, Options options)
    : executor_(std::move(executor)), options_(std::move(options)), tls_(std::make_unique<TlsContext>()) {
  auto& ctx = tls_->ctx;
  ctx.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3);
  boost::system::error_code ec;
  ctx.set_default_verify_paths(ec);
  if (!options_.extraCaFile.empty()) {
    ctx.load_verify_file(options_.extraCaFile, ec);
    if (ec) console::Line("cannot load the extra CA file " + options_.extraCaFile + ": " + ec.message());
  }
  ctx.set_verify_mode(ssl::verify_peer);
  static const unsigned char alpn[] = "\x08http/1.1";
  SSL_CTX_set_alpn_protos(ctx.native_handle(), alpn, sizeof alpn - 1);
}

Upstream::~Upstream() = default;

std::size_t Upstream::IdleCount() {
  std::lock_guard lock(mutex_);
  std::size_t n = 0;
  for (auto& [key, list] : idle_) n += list.size();
  return n;
}

Upstream::ConnPtr Upstream::TakeIdle(const std::string& key) {
  std::vector<ConnPtr> dead;
  ConnPtr found;
  {
    std::lock_guard lock(mutex_);
    auto it = idle_.find(key);
    if (it == idle_.end()) return nullptr;
    auto& list = it->second;
    auto now = std::chrono::steady_clock::now();
    while (!list.empty() && !found) {
      ConnPtr c = std::move(list.back());
      list.pop_back();
      if (now - c->idleSince < kIdleTimeout && c->LooksAlive()) found = std::move(c);
      else dead.push_back(std::move(c));
    }
    if (list.empty()) idle_.erase(it);
  }
  return found;  // the dead ones close as they go out of scope, outside the lock
}

void Upstream::PutIdle(ConnPtr conn) {
  conn->idleSince = std::chrono::steady_clock::now();
  ConnPtr surplus;
  bool startReaper = false;
  {
    std::lock_guard lock(mutex_);
    auto& list = idle_[conn->key];
    if (list.size() >= options_.maxIdlePerSite) {
      surplus = std::move(list.front());
      list.erase(list.begin());
    }
    list.push_back(std::move(conn));
    if (!reaping_) startReaper = reaping_ = true;
  }
  if (startReaper) asio::co_spawn(executor_, ReapIdle(), asio::detached);
}

asio::awaitable<void> Upstream::ReapIdle() {
  asio::steady_timer timer(executor_);
  for (;;) {
    timer.expires_after(kIdleTimeout / 3);
    co_await timer.async_wait(kTuple);
    std::vector<ConnPtr> expired;
    {
      std::lock_guard lock(mutex_);
      auto now = std::chrono::steady_clock::now();
      for (auto it = idle_.begin(); it != idle_.end();) {
        auto& list = it->second;
        for (auto c = list.begin(); c != list.end();) {
          if (now - (*c)->idleSince >= kIdleTimeout) {
            expired.push_back(std::move(*c));
            c = list.erase(c);
          } else {
            ++c;
          }
        }
        it = list.empty() ? idle_.erase(it) : std::next(it);
      }
    }
  }
}

asio::awaitable<Upstream::ConnPtr> Upstream::Connect(const Route& route, const Origin& site, std::string& error) {
  auto conn = std::make_unique<UpstreamConnection>();
  conn->key = SiteKey(route, site);
  bool viaProxy = route.kind != Route::Kind::Direct;
  std::string dialHost = viaProxy ? route.proxyHost : site.host;
  std::uint16_t dialPort = viaProxy ? route.proxyPort : site.port;
  std::string dialText = (dialHost.find(':') != std::string::npos ? "[" + dialHost + "]" : dialHost) + ":" +
                         std::to_string(dialPort);

  tcp::resolver resolver(executor_);
  auto [rec, endpoints] = co_await resolver.async_resolve(dialHost, std::to_string(dialPort), kTuple);
  if (rec) {
    error = "cannot resolve " + dialHost + ": " + rec.message();
    co_return nullptr;
  }
  conn->tcp.emplace(executor_);
  conn->tcp->expires_after(kConnectTimeout);
  auto [cec, endpoint] = co_await conn->tcp->async_connect(endpoints, kTuple);
  if (cec) {
    error = "cannot connect to " + dialText + ": " + cec.message();
    co_return nullptr;
  }
  boost::system::error_code ignored;
  conn->tcp->socket().set_option(tcp::no_delay(true), ignored);

  if (site.scheme == "https") {
    if (viaProxy) {
      std::string target = site.Authority(true);
      std::string head = "CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n";
      if (!route.proxyAuthorization.empty()) head += "Proxy-Authorization: " + route.proxyAuthorization + "\r\n";
      head += "\r\n";
      conn->tcp->expires_after(kConnectTimeout);
      auto [wec, wn] = co_await asio::async_write(*conn->tcp, asio::buffer(head), kTuple);
      std::string readError;
      if (wec || !co_await ReadHead(*conn->tcp, conn->buffer, readError)) {
        error = "the proxy " + dialText + " did not open a tunnel to " + target + ": " + (wec ? wec.message() : readError);
        co_return nullptr;
      }
      std::string_view data(static_cast<const char*>(conn->buffer.data().data()), conn->buffer.size());
      std::size_t end = FindHeadEnd(data);
      int status = StatusOfLine(data);
      if (status < 200 || status > 299) {
        error = "the proxy " + dialText + " refused the tunnel to " + target + ": " +
                std::string(data.substr(0, data.find_first_of("\r\n")));
        co_return nullptr;
      }
      conn->buffer.consume(end);
      if (conn->buffer.size() != 0) {
        // The site has nothing to say before our hello: these bytes are the proxy's own refusal.
        std::string said(static_cast<const char*>(conn->buffer.data().data()), std::min<std::size_t>(conn->buffer.size(), 512));
        error = "the proxy " + dialText + " broke the tunnel to " + target + ": " + said;
        co_return nullptr;
      }
    }
    conn->tls.emplace(std::move(*conn->tcp), tls_->ctx);
    conn->tcp.reset();
    SSL* handle = conn->tls->native_handle();
    if (IsAddress(site.host)) {
      X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(handle), site.host.c_str());
    } else {
      SSL_set_tlsext_host_name(handle, site.host.c_str());
      SSL_set1_host(handle, site.host.c_str());
    }
    Lowest(*conn->tls).expires_after(kConnectTimeout);
    auto [hec] = co_await conn->tls->async_handshake(ssl::stream_base::client, kTuple);
    if (hec) {
      error = "TLS handshake with " + site.Authority(true) + " failed: " + TlsFailure(*conn->tls, hec);
      co_return nullptr;
    }
  } else {
    conn->absoluteTarget = viaProxy;
    conn->originAfterFirst = route.kind == Route::Kind::ProxyPort;
  }
  co_return conn;
}

asio::awaitable<UpstreamResponse> Upstream::RoundTrip(const Route& route, const Origin& site,
                                                      http::request<http::string_body>& req) {
  UpstreamResponse out;
  if (!route.error.empty()) {
    out.error = route.error;
    co_return out;
  }
  const std::string path(req.target());
  const std::string key = SiteKey(route, site);
  const auto verb = req.method();
  const bool idempotent = verb == http::verb::get || verb == http::verb::head || verb == http::verb::options ||
                          verb == http::verb::trace || verb == http::verb::put || verb == http::verb::delete_;
  for (int attempt = 0;; ++attempt) {
    out = UpstreamResponse{};
    ConnPtr conn = TakeIdle(key);
    const bool reused = conn != nullptr;
    if (!conn) {
      std::string error;
      conn = co_await Connect(route, site, error);
      if (!conn) {
        out.error = error;
        co_return out;
      }
    }
    const bool absolute = conn->absoluteTarget && !(conn->originAfterFirst && conn->requestsSent > 0);
    req.target(absolute ? site.Url(path) : path);
    if (absolute && !route.proxyAuthorization.empty()) req.set(http::field::proxy_authorization, route.proxyAuthorization);
    else req.erase(http::field::proxy_authorization);
    ++conn->requestsSent;
    bool reusable = false;
    Failure failure = conn->tls ? co_await Exchange(*conn->tls, *conn, req, options_.maxBodyBytes, out, reusable)
                                : co_await Exchange(*conn->tcp, *conn, req, options_.maxBodyBytes, out, reusable);
    req.target(path);
    // A kept connection the site closed meanwhile: try once more on a new one.
    if (reused && attempt == 0 &&
        (failure == Failure::Write || (failure == Failure::NoAnswer && idempotent)))
      continue;
    if (failure == Failure::None && reusable && out.bodyError.empty()) PutIdle(std::move(conn));
    co_return out;
  }
}

}  // namespace vostek::inspect
