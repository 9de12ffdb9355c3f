// One direction of a relay in full flow, moved from socket to socket inside the kernel (through a
// pipe), so the bytes never pass through our memory. Where the system cannot, the answer is
// `unavailable` at once and the caller copies the bytes itself.
#pragma once
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <cstdint>
#include <string>

namespace vostek::platform {

struct SpliceResult {
  bool unavailable = false;  // no pipe could be made: the caller goes on copying as before
  std::string error;         // what ended the direction ("EOF" at the end of the stream)
  std::int64_t count = 0;    // bytes taken from the source
};

// Moves everything from src to dst until the source ends or either side fails. While the source
// has nothing to send, no pipe is held: one is made when data is ready and closed once empty.
boost::asio::awaitable<SpliceResult> SpliceFlow(boost::asio::ip::tcp::socket& dst, boost::asio::ip::tcp::socket& src);

}  // namespace vostek::platform
