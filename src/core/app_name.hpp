// The name by which the manager answers /api/app_info; a second start knows the first by it.
#pragma once

namespace vostek::core {

inline constexpr const char* kAppName = "Vostek Proxy Manager";

}  // namespace vostek::core
