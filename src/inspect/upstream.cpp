#include "inspect/upstream.hpp"

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <cstring>
#include <optional>

#include "inspect/http_head.hpp"
#include "platform/socket_options.hpp"
#include "platform/tls_roots.hpp"
#include "util/await_error_as_value.hpp"
#include "platform/console.hpp"

namespace vostek::inspect {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

namespace {

constexpr auto kConnectTimeout = 30s;
// Sites may think long before they answer; a step that hears nothing for this long ends.
constexpr auto kIoTimeout = 300s;
constexpr auto kIdleTimeout = 90s;

bool IsAddress(const std::string& host) {
  boost::system::error_code ec;
  asio::ip::make_address(host, ec);
  return !ec;
}

std::string TlsFailure(beast::ssl_stream<beast::tcp_stream>& tls, const boost::system::error_code& ec) {
  long verify = SSL_get_verify_result(tls.native_handle());
  if (verify != X509_V_OK) return std::string("certificate verify failed: ") + X509_verify_cert_error_string(verify);
  return ec.message();
}

// "port 127.0.0.1:<port> ", which every key of a route through that proxy port begins with.
std::string PortKeyPrefix(std::int64_t proxyPort) { return Route::ThroughProxyPort(proxyPort, "").Key(); }

}  // namespace

std::string SiteKey(const Route& route, const Origin& site) {
  return route.Key() + " " + site.scheme + "://" + site.Authority(true);
}

bool UpstreamConnection::LooksAlive() {
  switch (platform::LookAtIdle(Lowest().socket())) {
    case platform::IdleLook::Quiet: return true;
    case platform::IdleLook::BytesWaiting: return tls.has_value();  // stray bytes on a plain connection: not reusable
    default: return false;
  }
}

struct Upstream::TlsContext {
  ssl::context ctx{ssl::context::tls_client};
};

Upstream::Upstream(asio::any_io_executor executor, Options options)
    : executor_(std::move(executor)), options_(std::move(options)), tls_(std::make_unique<TlsContext>()) {
  auto& ctx = tls_->ctx;
  ctx.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3);
  platform::TrustSystemRoots(ctx.native_handle());
  boost::system::error_code ec;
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

void Upstream::Keep(ConnPtr conn) {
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

template <class Match>
void Upstream::Drop(Match match) {
  std::vector<ConnPtr> dropped;
  {
    std::lock_guard lock(mutex_);
    for (auto it = idle_.begin(); it != idle_.end();) {
      if (!match(it->first)) {
        ++it;
        continue;
      }
      for (auto& c : it->second) dropped.push_back(std::move(c));
      it = idle_.erase(it);
    }
  }
  // They close here, outside the lock.
}

void Upstream::DropStale(std::int64_t proxyPort, const std::string& currentRouteKey) {
  const std::string prefix = PortKeyPrefix(proxyPort);
  const std::string current = currentRouteKey + " ";
  Drop([&](const std::string& key) { return key.starts_with(prefix) && !key.starts_with(current); });
}

void Upstream::DropPort(std::int64_t proxyPort) {
  const std::string prefix = PortKeyPrefix(proxyPort);
  Drop([&](const std::string& key) { return key.starts_with(prefix); });
}

asio::awaitable<void> Upstream::ReapIdle() {
  asio::steady_timer timer(executor_);
  for (;;) {
    timer.expires_after(kIdleTimeout / 3);
    co_await timer.async_wait(kAwaitErrorAsValue);
    auto now = std::chrono::steady_clock::now();
    std::vector<ConnPtr> expired;
    {
      std::lock_guard lock(mutex_);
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

asio::awaitable<Upstream::Opened> Upstream::Open(const Route& route, const Origin& site) {
  if (!route.error.empty()) co_return Opened{.error = route.error};
  if (ConnPtr kept = TakeIdle(SiteKey(route, site))) co_return Opened{.conn = std::move(kept), .reused = true};
  Opened connected = co_await Connect(route, site);
  co_return connected;
}

asio::awaitable<Upstream::Opened> Upstream::Connect(const Route& route, const Origin& site) {
  auto conn = std::make_unique<UpstreamConnection>();
  conn->key = SiteKey(route, site);
  bool viaProxy = route.kind != Route::Kind::Direct;
  std::string dialHost = viaProxy ? route.proxyHost : site.host;
  std::uint16_t dialPort = viaProxy ? route.proxyPort : site.port;
  std::string dialText =
      (dialHost.find(':') != std::string::npos ? "[" + dialHost + "]" : dialHost) + ":" + std::to_string(dialPort);

  // The connection serves the exchange's tasks, which run on the strand of the client's
  // connection: its own operations and timers go there too.
  auto executor = co_await asio::this_coro::executor;
  tcp::resolver resolver(executor);
  auto [rec, endpoints] = co_await resolver.async_resolve(dialHost, std::to_string(dialPort), kAwaitErrorAsValue);
  if (rec) {
    co_return Opened{.error = "cannot resolve " + dialHost + ": " + rec.message()};
  }
  conn->tcp.emplace(executor);
  conn->tcp->expires_after(kConnectTimeout);
  auto [cec, endpoint] = co_await conn->tcp->async_connect(endpoints, kAwaitErrorAsValue);
  if (cec) {
    co_return Opened{.error = "cannot connect to " + dialText + ": " + cec.message()};
  }
  platform::SetNoDelay(conn->tcp->socket());

  if (site.scheme == "https") {
    if (viaProxy) {
      std::string target = site.Authority(true);
      // The proxy's pass goes right after the request line, where the proxy port's first look
      // at the head finds it whatever else the head holds.
      std::string head = "CONNECT " + target + " HTTP/1.1\r\n";
      if (!route.proxyAuthorization.empty()) head += "Proxy-Authorization: " + route.proxyAuthorization + "\r\n";
      head += "Host: " + target + "\r\n\r\n";
      conn->tcp->expires_after(kConnectTimeout);
      auto [wec, wn] = co_await asio::async_write(*conn->tcp, asio::buffer(head), kAwaitErrorAsValue);
      // (Each step on its own line: GCC 12 mishandles temporaries inside a conditional co_await.)
      Error readError;
      if (wec) readError = wec.message();
      else readError = co_await ReadHead(*conn->tcp, conn->buffer, kConnectTimeout);
      if (readError) {
        co_return Opened{.error = "the proxy " + dialText + " did not open a tunnel to " + target + ": " +
                                  readError.Message()};
      }
      std::string_view data(static_cast<const char*>(conn->buffer.data().data()), conn->buffer.size());
      std::size_t end = FindHeadEnd(data);
      int status = StatusOfLine(data);
      if (status < 200 || status > 299) {
        co_return Opened{.error = "the proxy " + dialText + " refused the tunnel to " + target + ": " +
                                  std::string(data.substr(0, data.find_first_of("\r\n")))};
      }
      conn->buffer.consume(end);
      if (conn->buffer.size() != 0) {
        // The site has nothing to say before our hello: these bytes are the proxy's own refusal.
        std::string said(static_cast<const char*>(conn->buffer.data().data()),
                         std::min<std::size_t>(conn->buffer.size(), 512));
        co_return Opened{.error = "the proxy " + dialText + " broke the tunnel to " + target + ": " + said};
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
    beast::get_lowest_layer(*conn->tls).expires_after(kConnectTimeout);
    auto [hec] = co_await conn->tls->async_handshake(ssl::stream_base::client, kAwaitErrorAsValue);
    if (hec) {
      co_return Opened{.error =
                           "TLS handshake with " + site.Authority(true) + " failed: " + TlsFailure(*conn->tls, hec)};
    }
  } else {
    conn->absoluteTarget = viaProxy;
  }
  co_return Opened{.conn = std::move(conn)};
}

}  // namespace vostek::inspect
