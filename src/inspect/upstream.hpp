// The inspection ports' connections to the sites: made over the chosen route (through the proxy
// port, directly, or through the environment's proxy; HTTPS inside a tunnel where the route is a
// proxy) and kept for reuse between exchanges, like any HTTP client. The exchanges themselves
// stream over them (relay_exchange.hpp). Only the inspection proxy includes this header.
#pragma once
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "inspect/targets.hpp"
#include "util/error.hpp"

namespace vostek::inspect {

struct UpstreamConnection {
  std::string key;  // the route (with the proxy port's state) and the site
  std::optional<boost::beast::tcp_stream> tcp;
  std::optional<boost::beast::ssl_stream<boost::beast::tcp_stream>> tls;
  boost::beast::flat_buffer buffer;  // what the peer sent beyond the last answer read
  bool absoluteTarget = false;       // plain HTTP through a proxy: every request names its site
  std::chrono::steady_clock::time_point idleSince;

  boost::beast::tcp_stream& Lowest() { return tls ? boost::beast::get_lowest_layer(*tls) : *tcp; }
  // An idle connection the peer has closed in the meantime reads as end of stream at once.
  bool LooksAlive();
};

class Upstream {
 public:
  using ConnPtr = std::unique_ptr<UpstreamConnection>;
  struct Options {
    std::string extraCaFile;  // CA certificates trusted besides the system's roots
    std::size_t maxIdlePerSite = 32;
  };

  Upstream(boost::asio::any_io_executor executor, Options options);
  ~Upstream();

  struct Opened {
    ConnPtr conn{};       // null when the site cannot be reached
    bool reused = false;  // a kept connection
    Error error{};        // why the site cannot be reached
  };
  // A kept connection to the site over the route when there is a live one, else a new one.
  boost::asio::awaitable<Opened> Open(const Route& route, const Origin& site);
  // A connection that finished its exchange cleanly, kept for the next one.
  void Keep(ConnPtr conn);
  // Ends the kept connections through the proxy port whose key is not the current one: they were
  // made for a state of the port (lists, rules, login, open or closed) that no longer holds.
  void DropStale(std::int64_t proxyPort, const std::string& currentRouteKey);
  // Ends every kept connection through the proxy port (closed or deleted).
  void DropPort(std::int64_t proxyPort);

  std::size_t IdleCount();

 private:
  boost::asio::awaitable<Opened> Connect(const Route& route, const Origin& site);
  ConnPtr TakeIdle(const std::string& key);
  template <class Match>
  void Drop(Match match);
  boost::asio::awaitable<void> ReapIdle();

  boost::asio::any_io_executor executor_;
  Options options_;
  struct TlsContext;
  std::unique_ptr<TlsContext> tls_;
  std::mutex mutex_;
  std::map<std::string, std::vector<ConnPtr>> idle_;
  bool reaping_ = false;
};

// The key of the connections of a route to a site.
std::string SiteKey(const Route& route, const Origin& site);

}  // namespace vostek::inspect
