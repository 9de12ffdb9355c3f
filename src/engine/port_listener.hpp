#pragma once
#include <boost/asio/ip/tcp.hpp>

#include "core/acceptor.hpp"

namespace vostek::engine {

// The open listening socket of a port, as the listener keeps it open, and how to close it and
// the port's inspection proxy when the port is deleted.
class PortListener {
 public:
  explicit PortListener(boost::asio::io_context& io) : acceptor(io) {}
  boost::asio::ip::tcp::acceptor acceptor;
  core::CloseListening closeProxy;
  core::CloseListening closeInspection;
};

}  // namespace vostek::engine
