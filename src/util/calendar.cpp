#include "util/calendar.hpp"

namespace vostek::text {

// The C libraries name their thread-safe forms differently: POSIX's *_r, Microsoft's *_s (with
// the arguments the other way round).
std::tm LocalCalendar(std::time_t t) {
  std::tm tm{};
#ifdef _WIN32
  localtime_s(&tm, &t);
#else
  localtime_r(&t, &tm);
#endif
  return tm;
}

std::tm UtcCalendar(std::time_t t) {
  std::tm tm{};
#ifdef _WIN32
  gmtime_s(&tm, &t);
#else
  gmtime_r(&t, &tm);
#endif
  return tm;
}

}  // namespace vostek::text
