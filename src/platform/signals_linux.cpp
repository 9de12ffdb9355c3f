#include "platform/signals.hpp"

#include <csignal>

namespace vostek::platform {

void IgnoreBrokenPipes() { std::signal(SIGPIPE, SIG_IGN); }

void RouteStopRequests() {}

}  // namespace vostek::platform
