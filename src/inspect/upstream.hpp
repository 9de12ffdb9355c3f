// The inspection ports' HTTP client: sends one exchange to a site over the chosen route and
// reads the whole answer, keeping connections (and their tunnels through the proxy port) alive
// for reuse, like any HTTP client. Only the inspection proxy includes this header.
#pragma once
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/beast/http/fields.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "inspect/targets.hpp"

namespace vostek::inspect {

struct UpstreamResponse {
  std::string error;  // set when no response arrived at all
  boost::beast::http::response_header<> head;
  std::chrono::steady_clock::time_point headAt;
  std::chrono::system_clock::time_point headAtWall;
  std::int64_t contentLength = -1;  // as announced
  std::string body;
  std::string bodyError;  // set when the head arrived but the body could not be read whole
};

struct UpstreamConnection;

class Upstream {
 public:
  struct Options {
    std::int64_t maxBodyBytes = 64 * 1024 * 1024;
    std::string extraCaFile;  // CA certificates trusted besides the system's roots
    std::size_t maxIdlePerSite = 32;
  };

  Upstream(boost::asio::any_io_executor executor, Options options);
  ~Upstream();

  // Sends the request (its target in origin form, its body whole) to the site and reads the
  // answer. The target is put in absolute form where the route needs it.
  boost::asio::awaitable<UpstreamResponse> RoundTrip(const Route& route, const Origin& site,
                                                      boost::beast::http::request<boost::beast::http::string_body>& request);

  std::size_t IdleCount();

 private:
  using ConnPtr = std::unique_ptr<UpstreamConnection>;
  boost::asio::awaitable<ConnPtr> Connect(const Route& route, const Origin& site, std::string& error);
  ConnPtr TakeIdle(const std::string& key);
  void PutIdle(ConnPtr conn);
  boost::asio::awaitable<void> ReapIdle();

  boost::asio::any_io_executor executor_;
  Options options_;
  struct TlsContext;
  std::unique_ptr<TlsContext> tls_;
  std::mutex mutex_;
  std::map<std::string, std::vector<ConnPtr>> idle_;
  bool reaping_ = false;
};

}  // namespace vostek::inspect
