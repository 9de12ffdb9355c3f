#include "util/calendar.hpp"

namespace vostek::text {

// The C libraries name the thread-safe form differently: POSIX's localtime_r, Microsoft's
// localtime_s (with the arguments the other way round).
std::tm LocalCalendar(std::time_t t) {
  std::tm tm{};
#ifdef _WIN32
  localtime_s(&tm, &t);
#else
  localtime_r(&t, &tm);
#endif
  return tm;
}

}  // namespace vostek::text
