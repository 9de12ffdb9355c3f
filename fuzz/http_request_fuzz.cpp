// The HTTP-proxy request decoder on an arbitrary first read of a client.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/http_request.hpp"

using namespace vostek::engine;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string head(reinterpret_cast<const char*>(data), size);
  ProxyRequest req;
  DecodeResult r = DecodeProxyRequest(head, req);
  if (req.head != head) std::abort();  // the head is kept as read
  if (!r.error && !r.closeConn) {
    // A decoded target names a port, but for a bracketed host that lacks its "]" (left for the
    // dialler to refuse).
    bool unclosed = !req.hostPort.empty() && req.hostPort[0] == '[' && req.hostPort.back() != ']';
    if (req.hostPort.find(':') == std::string::npos && !unclosed) std::abort();
    (void)req.Header("Host");
    (void)req.AbsoluteUrl();
  }
  std::string host;
  (void)ParseURLHost(head, host);
  return 0;
}
