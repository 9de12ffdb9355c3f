// The relay between a client and its target: both directions copied chunk by chunk. The end of
// one direction is passed on and the other goes on until it ends too; a failure in either ends
// both. Then both ends are closed and the byte counts reported once.
#pragma once
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <cstdint>
#include <functional>
#include <string>

namespace vostek::engine {

class BufferedConn;

// How much one read of the relay takes at most. With 1500-byte reads the system calls, not the
// bytes, were what a gigabyte cost (four times the CPU per GB of tinyproxy); the buffer is held
// only while data flows (see Copy), so its size costs an idle tunnel nothing.
inline constexpr std::size_t kRelayReadSize = 65536;
// The first read after a pause takes at most this much: a short exchange fits, and taking and
// giving back 64 KiB for each one would make the allocator shrink and grow the heap every time.
inline constexpr std::size_t kRelayFirstRead = 16384;

// err: what ended the relay (the first direction to finish); rFlow: bytes from the target to the
// client; wFlow: bytes from the client to the target.
using RelayCallback = std::function<void(const std::string& err, std::int64_t rFlow, std::int64_t wFlow)>;

// Relays between the client and the target until both directions have ended (or either
// failed), then closes both ends when close is set and reports the counts once. Tunnels (SOCKS5,
// CONNECT) and a switched protocol after a plain-HTTP exchange alike: what either side sent
// behind the last message read from it is waiting in its buffer and goes first.
boost::asio::awaitable<void> RelayBothWays(BufferedConn& client, BufferedConn& target, RelayCallback callback,
                                           bool close);

}  // namespace vostek::engine
