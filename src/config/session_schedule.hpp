// Fresh sessions on a schedule: a port whose session_refresh_minutes is set gets a new session id
// every that many minutes, counted from the program's start or from its last fresh session.
#pragma once
#include <chrono>
#include <cstdint>
#include <vector>

#include "config/port_store.hpp"

namespace vostek::config {

// The longest schedule the interface offers: one week.
inline constexpr std::int64_t kMaxSessionRefreshMinutes = 7 * 24 * 60;

// One look at the records at `now`: a scheduled port seen for the first time starts counting
// now; one whose time has come gets a new session. Ports without a session to renew are left
// alone. Returns the ports renewed.
std::vector<std::int64_t> RenewDueSessions(PortState& state, std::chrono::steady_clock::time_point now);

// Looks every 15 seconds, on the workers, for the life of the process.
void StartSessionSchedule();

}  // namespace vostek::config
