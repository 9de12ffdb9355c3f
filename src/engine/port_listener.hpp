#pragma once
#include <boost/asio/ip/tcp.hpp>

namespace vostek::engine {

// The open listening socket of a port, as the listener keeps it open.
class PortListener {
 public:
  explicit PortListener(boost::asio::io_context& io) : acceptor(io) {}
  boost::asio::ip::tcp::acceptor acceptor;
};

}  // namespace vostek::engine
