#pragma once
#include <cstdint>

namespace vostek::app {

// Brings the system up in its fixed order and serves until the process ends.
void InitProxy(std::int64_t apiPort);

// The interface of that API port in the user's default browser, after a 3-second pause.
void OpenUrl(std::int64_t apiPort);

}  // namespace vostek::app
