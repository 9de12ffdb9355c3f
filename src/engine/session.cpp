#include "engine/session.hpp"

namespace vostek::engine {

void StartSession(boost::asio::ip::tcp::socket socket, std::int64_t port) {
  boost::system::error_code ec;
  socket.close(ec);
}

}  // namespace vostek::engine
