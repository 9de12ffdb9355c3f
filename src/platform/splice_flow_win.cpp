// Windows has no splice(): every relay copies through its own buffers.
#include "platform/splice_flow.hpp"

namespace vostek::platform {

boost::asio::awaitable<SpliceResult> SpliceFlow(boost::asio::ip::tcp::socket&, boost::asio::ip::tcp::socket&) {
  SpliceResult result;
  result.unavailable = true;
  co_return result;
}

}  // namespace vostek::platform
