// The HTTP-proxy client of a proxy port: every request on its connection is read whole, checked
// against the port's lists and rules, and sent to its own target; a CONNECT opens a tunnel.
#pragma once
#include <boost/asio/awaitable.hpp>

namespace vostek::engine {

struct Session;

// Serves the client's requests until its connection ends, a request is refused or a tunnel or
// switched protocol has been relayed. The first request is checked against s.record as the
// session took it, every later one against the port's record as it stands then.
boost::asio::awaitable<void> ServeHttpProxy(Session& s);

}  // namespace vostek::engine
