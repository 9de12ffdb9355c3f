// The HTTP-proxy request decoder: the target of the first request of a client (host and port to
// dial) and whether it is a CONNECT tunnel. Decoding is pure: the session reads.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace vostek::engine {

struct ProxyRequest {
  std::string head;       // the bytes read, as read
  std::string hostPort;   // host ":" port to dial, after AddDefaultPort
  std::string method;     // upper-cased
  std::string url;        // absolute URL of a non-CONNECT request
  std::string target;     // the request target as sent
  std::string authority;  // host[":" port] of a non-CONNECT request's target, the host as dialled

  // Take the target from the request line: a plain request's URL, or a CONNECT's host:port.
  Error TakeUrlTarget();
  Error TakeConnectTarget();
  // First header of that name (any letter case) anywhere in head; empty when none.
  std::string Header(std::string_view name) const;
  // The target as an absolute URL: an origin-form target gets "http://" and the Host header.
  std::string AbsoluteUrl() const;
  // Appends ":443" to a CONNECT's host, ":80" to another's, when it names no port.
  void AddDefaultPort();
};

struct DecodeResult {
  Error error;
  bool closeConn = false;  // the decoder gives up the connection
};

// Decodes a request head (what one read returned).
DecodeResult DecodeProxyRequest(std::string head, ProxyRequest& req);

// The host part (with its port) of a URL; the error is the parser's when it does not parse.
Error ParseURLHost(std::string_view url, std::string& host);

}  // namespace vostek::engine
