// When the monitoring page may get the next whole use log. A list costs time that grows with the
// log; each one is held back for a few times what the last one cost us, counted from the first
// record it covers and from the end of the last list. A burst of records then sends one list,
// and sending lists takes a bounded share of the time however large the log grows. A small log
// costs microseconds, so its lists go out at once.
//
// The cost is the time spent writing the frames from memory; the socket takes about as much
// again to copy them, so holding for eight times the first keeps lists to about a fifth of the
// time. How fast the page reads does not count: a slow reader holds its own list back already.
#pragma once
#include <chrono>

namespace vostek::monitor {

class ListPacer {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int kHoldPerCost = 8;
  // A page never waits longer than this for a record to show.
  static constexpr Clock::duration kLongestHold = std::chrono::seconds(2);

  // The earliest time to start the list whose first record came at requestedAt.
  Clock::time_point Due(Clock::time_point requestedAt) const;
  // A list that cost us `cost` to write went out completely at `finished`.
  void Sent(Clock::duration cost, Clock::time_point finished);

 private:
  Clock::duration hold_{};
  Clock::time_point lastFinished_{};
};

}  // namespace vostek::monitor
