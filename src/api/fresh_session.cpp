#include "api/fresh_session.hpp"

#include <boost/json/object.hpp>

#include "api/request_fields.hpp"
#include "config/port_store.hpp"
#include "config/session_id.hpp"
#include "config/session_schedule.hpp"

namespace vostek::api {
namespace bj = boost::json;
namespace {

enum class Outcome { Done, NoPort, NoSession };

Response NoSession(std::int64_t port) {
  return JsonReturn(-1, "Port " + std::to_string(port) +
                            " has no session to renew: give its user name a session (…-session-<id>) or session "
                            "minutes; without one, the upstream already picks an address per connection");
}

}  // namespace

Response FreshSession(const Request& req) {
  if (PortEmpty(req)) return JsonReturn(-1, "Port Empty");
  const std::int64_t port = PortOf(req);
  config::ProxyLists renewed;
  const Outcome outcome = config::Ports().Change([&](config::PortState& state) {
    auto it = state.records.find(port);
    if (it == state.records.end()) return Outcome::NoPort;
    if (!config::HasStickySession(it->second)) return Outcome::NoSession;
    config::RenewSession(it->second);
    renewed = it->second;
    return Outcome::Done;
  });
  if (outcome == Outcome::NoPort) return JsonReturn(-1, kNoSuchPort);
  if (outcome == Outcome::NoSession) return NoSession(port);
  return JsonReturn(0, "OK", bj::object{{"port", port}, {"username", renewed.Username}, {"sessid", renewed.Sessid}});
}

Response SessionSchedule(const Request& req) {
  if (PortEmpty(req)) return JsonReturn(-1, "Port Empty");
  const std::int64_t port = PortOf(req);
  std::int64_t minutes = -1;
  if (!text::ParseInt(text::Trim(req.Form("minutes")), minutes) || minutes < 0 ||
      minutes > config::kMaxSessionRefreshMinutes) {
    return JsonReturn(-1, "Minutes must be a whole number from 0 (off) to " +
                              std::to_string(config::kMaxSessionRefreshMinutes) + " (a week)");
  }
  const Outcome outcome = config::Ports().Change([&](config::PortState& state) {
    auto it = state.records.find(port);
    if (it == state.records.end()) return Outcome::NoPort;
    if (minutes > 0 && !config::HasStickySession(it->second)) return Outcome::NoSession;
    it->second.SessionRefreshMinutes = minutes;
    it->second.SessionRenewedAt = std::chrono::steady_clock::now();
    return Outcome::Done;
  });
  if (outcome == Outcome::NoPort) return JsonReturn(-1, kNoSuchPort);
  if (outcome == Outcome::NoSession) return NoSession(port);
  return JsonReturn(0, "OK", bj::object{{"port", port}, {"minutes", minutes}});
}

}  // namespace vostek::api
