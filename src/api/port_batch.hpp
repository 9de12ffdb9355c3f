// Local port numbers for many new ports at once (an import, a multiplied port), chosen inside the
// one store change that adds them: the numbers every port already uses, for its proxy and its
// inspection proxy, are gathered once, and each number handed out joins them.
#pragma once
#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "api/port_numbers.hpp"
#include "config/port_store.hpp"

namespace vostek::api {

struct PortPair {
  std::int64_t port = 0;
  std::int64_t httpPort = 0;  // its inspection port
};

class PortBatch {
 public:
  // Numbers are handed out from `start`, or after the highest port (10000 when there is none
  // from 10000 up).
  PortBatch(const config::PortState& state, std::optional<std::int64_t> start, const PortProbe& probe = ProbeListen);

  // The next number from the cursor on that no port uses, none of our listeners holds and that
  // can be listened on, with a free inspection port (the number + 2000 when it can be had).
  // nullopt when none is left up to 65535.
  std::optional<PortPair> Next();

  // A number asked for: refused with a reason when another port uses it (as its proxy or
  // inspection port) or another program holds it. A number that only our own listener holds
  // (a deleted port's) is taken again, as a new port with that number is.
  std::optional<PortPair> Take(std::int64_t port, std::string& reason);

 private:
  std::optional<std::int64_t> InspectionFor(std::int64_t port, bool ownListener);

  const config::PortState& state_;
  PortProbe probe_;
  std::int64_t cursor_;
  std::set<std::int64_t> taken_;  // proxy and inspection ports of every port, new ones included
};

}  // namespace vostek::api
