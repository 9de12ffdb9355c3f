#include "engine/step_deadline.hpp"

#include <algorithm>

#include "core/settings.hpp"

namespace vostek::engine {

StepDeadline::StepDeadline(const boost::asio::any_io_executor& executor)
    : state_(std::make_shared<State>()), timer_(executor) {}

StepDeadline::~StepDeadline() { Disarm(); }

void StepDeadline::Arm(boost::asio::ip::tcp::socket& socket, std::chrono::steady_clock::duration limit) {
  const unsigned generation = ++state_->generation;
  state_->socket = &socket;
  state_->expired = false;
  timer_.expires_after(limit);
  timer_.async_wait([state = state_, generation](const boost::system::error_code& ec) {
    if (ec || state->generation != generation || !state->socket) return;
    state->expired = true;
    boost::system::error_code ignored;
    state->socket->cancel(ignored);
  });
}

void StepDeadline::Disarm() {
  ++state_->generation;
  state_->socket = nullptr;
  timer_.cancel();
}

std::chrono::steady_clock::duration HandshakeLimit() {
  return std::chrono::seconds(std::max<std::int64_t>(1, core::GetSettings().proxyHandshakeTimeoutSeconds));
}

}  // namespace vostek::engine
