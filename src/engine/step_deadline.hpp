// A time limit on the steps of a session before its relay: when it runs out, the pending
// operations of the watched socket are cancelled and Expired() tells the session why they failed.
#pragma once
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <memory>

namespace vostek::engine {

class StepDeadline {
 public:
  explicit StepDeadline(const boost::asio::any_io_executor& executor);
  ~StepDeadline();
  StepDeadline(const StepDeadline&) = delete;
  StepDeadline& operator=(const StepDeadline&) = delete;

  // Watches the socket from now on for the given time; replaces an earlier arming.
  void Arm(boost::asio::ip::tcp::socket& socket, std::chrono::steady_clock::duration limit);
  void Disarm();
  // The last arming ran out (and was not replaced since).
  bool Expired() const { return state_->expired; }

 private:
  // Shared with the timer's handler, which may run after the session that armed it has moved
  // on: a handler of an older arming finds another generation and does nothing.
  struct State {
    boost::asio::ip::tcp::socket* socket = nullptr;
    unsigned generation = 0;
    bool expired = false;
  };
  std::shared_ptr<State> state_;
  boost::asio::steady_timer timer_;
};

// The time limit for a client's first bytes and for the upstream dial with its handshake.
std::chrono::steady_clock::duration HandshakeLimit();

}  // namespace vostek::engine
