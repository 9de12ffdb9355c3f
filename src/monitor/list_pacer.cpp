#include "monitor/list_pacer.hpp"

#include <algorithm>

namespace vostek::monitor {

ListPacer::Clock::time_point ListPacer::Due(Clock::time_point requestedAt) const {
  return std::max(requestedAt, lastFinished_) + hold_;
}

void ListPacer::Sent(Clock::duration cost, Clock::time_point finished) {
  cost = std::max(cost, Clock::duration::zero());
  hold_ = std::min<Clock::duration>(cost * kHoldPerCost, kLongestHold);
  lastFinished_ = finished;
}

}  // namespace vostek::monitor
