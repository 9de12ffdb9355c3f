// What an inspection port asks of its proxy port before each exchange: is the port open, and may
// this client use it? The client checks are the proxy port's own (the global lists and the port's
// client address lists), run on the inspection port's real client, since the proxy port sees only
// the inspection port coming from the loopback address. The answer also names the port's state,
// so that connections kept for one state (lists, rules, login) are never reused for another.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "config/models.hpp"

namespace vostek::inspect {

struct PortGate {
  enum class Verdict { Pass, PortClosed, Refused };  // Refused: by the client or destination lists
  Verdict verdict = Verdict::Pass;
  std::string message;        // the refusal, as the proxy port words it
  config::ProxyLists record;  // the port's record at the time of the check
  std::string state;          // changes whenever the port's lists, rules, login or the global lists change
};

// The port's state as CheckPortGate names it; nullopt while the port is closed or deleted.
std::optional<std::string> PortStateOf(std::int64_t proxyPort);

// remoteAddress / localAddress: the client's address and the one it reached, "ip:port" as
// engine::AddressText gives them; dstHost: host[:port] of the exchange's site.
PortGate CheckPortGate(std::int64_t proxyPort, const std::string& remoteAddress, const std::string& localAddress,
                       const std::string& dstHost);

}  // namespace vostek::inspect
