// The SOCKS5 greeting test and request decoder on arbitrary client bytes. Checks the greeting
// test against its definition and that a decoded IP request survives a reply round trip.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/socks5_messages.hpp"

using namespace vostek::engine;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  bool greeting = size >= 1 && data[0] == 5 && (size == 1 || (data[1] >= 1 && data[1] <= 254));
  if (IsSocks5Greeting(bytes) != greeting) std::abort();

  Request req;
  if (DecodeRequest(bytes, req)) return 0;
  if (req.dstAddr.size() < req.dstPort.size() + 1 ||
      req.dstAddr.compare(req.dstAddr.size() - req.dstPort.size() - 1, std::string::npos, ":" + req.dstPort) != 0)
    std::abort();
  // A reply built for an IP address names the same address when read back as a request.
  bool exactIp = (req.addressType == 1 && size == 10) || (req.addressType == 4 && size == 22);
  if (exactIp) {
    Request back;
    if (DecodeRequest(Socks5Reply(0, req.dstAddr), back) || back.dstAddr != req.dstAddr) std::abort();
  }
  return 0;
}
