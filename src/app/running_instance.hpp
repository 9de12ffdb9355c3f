// A second start of the manager: is this manager already answering on the API port?
#pragma once
#include <cstdint>

namespace vostek::app {

// True when a Vostek Proxy Manager answers /api/app_info on 127.0.0.1 at the port. A port that
// is free, or held by another program, gives false within a few seconds.
bool ManagerAnswersOn(std::int64_t apiPort);

}  // namespace vostek::app
