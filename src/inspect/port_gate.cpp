#include "inspect/port_gate.hpp"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/string.hpp>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>

#include "config/port_store.hpp"
#include "engine/access.hpp"
#include "util/json.hpp"

namespace vostek::inspect {
namespace {

// A short text that differs whenever what decides where and whether traffic goes differs.
std::string StateOf(const config::ProxyLists& record, const config::UserConnectInfo& login,
                    const config::DefaultWhitelists& whites) {
  boost::json::object o;
  o.emplace("black_white", config::ToJson(record.BlackWhite));
  o.emplace("rules", config::ToJson(record.Rules));
  o.emplace("login", boost::json::array{boost::json::string(login.Server), boost::json::string(login.Username),
                                        boost::json::string(login.Password)});
  o.emplace("whites",
            boost::json::array{boost::json::string(whites.Whitelists), boost::json::string(whites.ProxyWhitelists)});
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016zx", std::hash<std::string>{}(json::Encode(o)));
  return hex;
}

}  // namespace

std::optional<std::string> PortStateOf(std::int64_t proxyPort) {
  config::PortAtGate now = config::Ports().AtGate(proxyPort);
  if (!now.login) return std::nullopt;
  return StateOf(*now.record, *now.login, now.whites);
}

PortGate CheckPortGate(std::int64_t proxyPort, const std::string& remoteAddress, const std::string& localAddress,
                       const std::string& dstHost) {
  PortGate gate;
  config::PortAtGate now = config::Ports().AtGate(proxyPort);
  // A closed port has no upstream login; a deleted one has neither record nor login.
  if (!now.login) {
    gate.verdict = PortGate::Verdict::PortClosed;
    gate.message = "No IP selected for this port";
    return gate;
  }
  gate.record = std::move(*now.record);  // an open port always has its record
  gate.state = StateOf(gate.record, *now.login, now.whites);
  if (engine::Verdict v = engine::CheckLocalAddress([&] { return localAddress; }, gate.record); !v.allowed) {
    gate.verdict = PortGate::Verdict::Refused;
    gate.message = v.message;
    return gate;
  }
  if (engine::Verdict v = engine::CheckAddressLists(remoteAddress, dstHost, gate.record); !v.allowed) {
    gate.verdict = PortGate::Verdict::Refused;
    gate.message = v.message;
  }
  return gate;
}

}  // namespace vostek::inspect
