// The client session of a proxy port (RunSession).
#pragma once
#include <boost/asio/ip/tcp.hpp>
#include <cstdint>

namespace vostek::engine {

// Starts the session task for an accepted connection on the port.
void StartSession(boost::asio::ip::tcp::socket socket, const boost::asio::ip::tcp::endpoint& peer, std::int64_t port);

}  // namespace vostek::engine
