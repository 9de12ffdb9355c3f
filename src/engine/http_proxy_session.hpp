// The HTTP-proxy client of a proxy port: every request on its connection is read whole, checked
// against the port's lists and rules, and sent to its own target; a CONNECT opens a tunnel.
#pragma once
#include <boost/asio/awaitable.hpp>

namespace vostek::engine {

struct Session;

enum class HttpProxyEnd {
  Done,         // the connection ended, a request was refused, or a switched protocol was relayed
  TunnelAsked,  // a CONNECT to s.address passed the checks of its request: RelayConnectTunnel
};

// Serves the client's requests until its connection ends, a request is refused, a switched
// protocol has been relayed or a CONNECT asks for a tunnel. The first request is checked against
// s.record as the session took it, every later one against the port's record as it stands then.
boost::asio::awaitable<HttpProxyEnd> ServeHttpProxy(Session& s);

// The tunnel a CONNECT asked for: the target's lists, the dial, the answer, the relay.
boost::asio::awaitable<void> RelayConnectTunnel(Session& s);

}  // namespace vostek::engine
