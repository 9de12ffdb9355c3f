// The listening side of every server of the process: opening a listening socket on a port, and
// the one accept loop that hands each connection to the server and rides out failed accepts.
#pragma once
#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>
#include <cstdint>
#include <functional>
#include <memory>

namespace vostek::core {

// Which local addresses a server listens on.
enum class ListenScope {
  // Every local address: one dual-stack IPv6 socket where the system has IPv6, else IPv4. The
  // proxy and inspection ports, which both address families and, when the user lets them, other
  // machines reach (OnlyClientsInScope decides at each accept).
  AllAddresses,
  // 127.0.0.1 only: the management and monitoring services, which no other machine may reach.
  Loopback,
};

// Opens, binds and starts listening on the port (0: one the system picks), holding the port as
// platform::ClaimListeningPort says (a port closed a moment ago opens again at once; no other
// program shares it), with the system's largest backlog.
// The error is empty on success; a port held by another program or forbidden to this user
// reports the bind's address_in_use or access_denied.
boost::system::error_code OpenListening(boost::asio::ip::tcp::acceptor& acceptor, ListenScope scope,
                                        std::uint16_t port);

// Where an accepted connection runs: on the acceptor's executor, or on a strand of its own for a
// server that runs more than one task over the same connection.
enum class ConnectionExecutor { Acceptor, OwnStrand };

// An accepted connection and its peer's address, as the accept reported it.
using ConnectionHandler =
    std::function<void(boost::asio::ip::tcp::socket, const boost::asio::ip::tcp::endpoint& peer)>;

// Closes a listening socket that an accept loop serves; may be called from any thread and more
// than once. The connections it accepted carry on.
using CloseListening = std::function<void()>;

// Wraps the handler of a proxy or inspection port: a client outside the scope in force
// (core/client_scope.hpp) is closed at once, before a byte is read, and said on the console
// (once for a run of refusals of the same address); the others go on to the handler. A
// connection whose two ends have the same address comes from this computer too.
ConnectionHandler OnlyClientsInScope(ConnectionHandler onAccepted);

// Accepts on the open acceptor until it is closed, handing each connection to onAccepted on the
// acceptor's executor. A failed accept (out of descriptors, most often) is written to the console
// once for a run of the same failure, and accepting goes on after a short pause that lets open
// connections end; only closing the acceptor ends the loop. The loop runs on a strand of its own,
// and the returned function closes the acceptor on that strand, never beside an accept.
CloseListening StartAccepting(std::shared_ptr<boost::asio::ip::tcp::acceptor> acceptor, ConnectionHandler onAccepted,
                              ConnectionExecutor where = ConnectionExecutor::Acceptor);

}  // namespace vostek::core
