#include "config/session_schedule.hpp"

#include <boost/asio/steady_timer.hpp>
#include <memory>

#include "config/session_id.hpp"
#include "core/runlog.hpp"
#include "core/runtime.hpp"

namespace vostek::config {

std::vector<std::int64_t> RenewDueSessions(PortState& state, std::chrono::steady_clock::time_point now) {
  std::vector<std::int64_t> renewed;
  for (auto& [port, record] : state.records) {
    if (record.SessionRefreshMinutes <= 0 || !HasStickySession(record)) continue;
    if (record.SessionRenewedAt == std::chrono::steady_clock::time_point{}) {
      record.SessionRenewedAt = now;
      continue;
    }
    if (now - record.SessionRenewedAt < std::chrono::minutes(record.SessionRefreshMinutes)) continue;
    RenewSession(record);
    record.SessionRenewedAt = now;
    renewed.push_back(port);
  }
  return renewed;
}

void StartSessionSchedule() {
  auto timer = std::make_shared<boost::asio::steady_timer>(core::Io());
  auto look = std::make_shared<std::function<void()>>();
  *look = [timer, look] {
    timer->expires_after(std::chrono::seconds(15));
    timer->async_wait([timer, look](const boost::system::error_code& ec) {
      if (ec) return;
      std::vector<std::int64_t> renewed =
          Ports().Change([](PortState& state) { return RenewDueSessions(state, std::chrono::steady_clock::now()); });
      for (std::int64_t port : renewed) runlog::Info(runlog::LoggerLevel, "Fresh session on schedule: port", port);
      (*look)();
    });
  };
  (*look)();
}

}  // namespace vostek::config
