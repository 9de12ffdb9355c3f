// The HTTP-proxy request decoder: the target of the first request of a client (host and port to
// dial) and whether it is a CONNECT tunnel. Decoding is pure; NewHTTPRequest adds the reading.
#pragma once
#include <boost/asio/awaitable.hpp>
#include <cstddef>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace vostek::engine {

class BufferedConn;

struct HTTPRequest {
  std::string HeadBuf;
  std::string Host;       // host ":" port after addPortIfNot
  std::string Method;     // upper-cased
  std::string URL;        // absolute URL of a non-CONNECT request
  std::string hostOrURL;  // the request target as sent

  // Take the target from the request line: a plain request's URL, or a CONNECT's host:port.
  Error HTTP();
  Error HTTPS();
  // First header of that name (any letter case) anywhere in HeadBuf; empty when none.
  std::string getHeader(std::string_view name) const;
  std::string getHTTPURL() const;
  void addPortIfNot();
};

struct DecodeResult {
  Error error;
  bool closeConn = false;  // the decoder gives up the connection
};

// Decodes a request head (what one read returned).
DecodeResult DecodeHTTPRequest(std::string head, HTTPRequest& req);

// Reads once (at most readSize bytes) and decodes. On every error except a URL that does not
// parse, and when the request line lacks its target, the connection is closed.
boost::asio::awaitable<Error> NewHTTPRequest(BufferedConn& conn, std::size_t readSize, HTTPRequest& req);

// The host part (with its port) of a URL; the error is the parser's when it does not parse.
Error ParseURLHost(std::string_view url, std::string& host);

}  // namespace vostek::engine
