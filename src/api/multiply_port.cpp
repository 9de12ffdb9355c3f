#include "api/multiply_port.hpp"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include "api/open_file_budget.hpp"
#include "api/port_batch.hpp"
#include "api/port_copies.hpp"
#include "api/request_fields.hpp"
#include "config/account_service.hpp"
#include "config/save.hpp"
#include "config/session_id.hpp"
#include "engine/listener.hpp"

namespace vostek::api {
namespace bj = boost::json;

Response MultiplyPort(const Request& req) {
  if (PortEmpty(req)) return JsonReturn(-1, "Port Empty");
  const std::int64_t source = PortOf(req);
  std::int64_t count = 0;
  if (!text::ParseInt(text::Trim(req.Form("count")), count) || count < 1 || count > kMaxCopies) {
    return JsonReturn(-1, "The number of copies must be a whole number from 1 to " + std::to_string(kMaxCopies));
  }
  enum class Outcome { Made, NoSource, NoFreePort, BeyondOpenFiles };
  std::vector<PortPair> made;
  config::FormFields push;
  std::string refusal;
  const Outcome outcome = config::Ports().Change([&](config::PortState& state) {
    auto it = state.records.find(source);
    if (it == state.records.end()) return Outcome::NoSource;
    refusal = RefusalBeyondOpenFiles(state, static_cast<std::size_t>(count));
    if (!refusal.empty()) return Outcome::BeyondOpenFiles;
    const config::ProxyLists original = it->second;
    // Every number first: when they run out, nothing is made.
    PortBatch batch(state, std::nullopt);
    for (std::int64_t i = 0; i < count; ++i) {
      auto pair = batch.Next();
      if (!pair) return Outcome::NoFreePort;
      made.push_back(*pair);
    }
    // A copy keeps the source's session type: one whose user name carries a session gets a new
    // one of its own; a user name without one is left as it is, since the upstream would refuse
    // a session it was not set up for.
    const bool sessionInName = config::SessionIdOf(original.Username).has_value();
    for (const PortPair& pair : made) {
      config::ProxyLists copy = FreshCopyOf(original);
      copy.Port = pair.port;
      copy.HttpPort = pair.httpPort;
      copy.ChromeSetting = 1;
      copy.Name = NextCopyName(state, original.Name);
      if (sessionInName) config::RenewSession(copy);
      state.records[copy.Port] = copy;
      state.chrome[copy.Port] = ChromeSettingOfCopy(state, source, copy.Port);
    }
    push = {{"session", req.Form("session")},
            {"proxy_lists", config::EncodePortMap(state.records)},
            {"browser_type", ChromeSettingsJson(state)}};
    return Outcome::Made;
  });
  if (outcome == Outcome::NoSource) return JsonReturn(-1, kNoSuchPort);
  if (outcome == Outcome::BeyondOpenFiles) return JsonReturn(-1, refusal);
  if (outcome == Outcome::NoFreePort) {
    return JsonReturn(
        -1, "Not enough free local ports up to 65535 for " + std::to_string(count) + " copies: nothing was made");
  }
  config::PushInBackground(std::move(push));
  bj::array ports;
  for (const PortPair& pair : made) {
    engine::StartPortListener(pair.httpPort, pair.port);
    ports.push_back(pair.port);
  }
  return JsonReturn(0, "OK", bj::object{{"port", source}, {"ports", std::move(ports)}});
}

}  // namespace vostek::api
