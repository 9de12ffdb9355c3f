// The HTTP-proxy request decoder on an arbitrary first read of a client.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/http_request.hpp"

using namespace vostek::engine;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string head(reinterpret_cast<const char*>(data), size);
  HTTPRequest req;
  DecodeResult r = DecodeHTTPRequest(head, req);
  if (req.HeadBuf != head) std::abort();  // the head is kept as read
  if (!r.error && !r.closeConn) {
    // A decoded target names a port, but for a bracketed host that lacks its "]" (left for the
    // dialler to refuse).
    bool unclosed = !req.Host.empty() && req.Host[0] == '[' && req.Host.back() != ']';
    if (req.Host.find(':') == std::string::npos && !unclosed) std::abort();
    (void)req.getHeader("Host");
    (void)req.getHTTPURL();
  }
  std::string host;
  (void)ParseURLHost(head, host);
  return 0;
}
