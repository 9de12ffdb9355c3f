#include "util/local_calendar.hpp"

namespace vostek {

std::tm LocalCalendar(std::time_t when) {
  std::tm tm{};
#ifdef _WIN32
  localtime_s(&tm, &when);
#else
  localtime_r(&when, &tm);
#endif
  return tm;
}

}  // namespace vostek
