#include "util/calendar.hpp"

#include <cstdio>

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

namespace {

#ifdef _WIN32
// Seconds east of UTC at the moment: the local calendar read back as if it were UTC, less the moment.
long OffsetFromUtc(std::time_t t, const std::tm& local) {
  std::tm utc{};
  gmtime_s(&utc, &t);
  auto days = [](const std::tm& tm) { return tm.tm_year * 366L + tm.tm_yday; };
  const long dayDifference = days(local) == days(utc) ? 0 : (days(local) > days(utc) ? 1 : -1);
  return dayDifference * 86400 + (local.tm_hour - utc.tm_hour) * 3600L + (local.tm_min - utc.tm_min) * 60L +
         (local.tm_sec - utc.tm_sec);
}

std::string ZoneAsOffset(std::time_t t, const std::tm& local) {
  const long offset = OffsetFromUtc(t, local);
  if (offset == 0) return "UTC";
  const long minutes = (offset < 0 ? -offset : offset) / 60;
  char buf[16];
  std::snprintf(buf, sizeof buf, "UTC%c%02ld:%02ld", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
  return buf;
}
#endif

}  // namespace

std::string FormatLocal(const char* format, std::time_t t) {
  const std::tm tm = LocalCalendar(t);
  std::string pattern = format;
#ifdef _WIN32
  // Each %Z becomes the offset, written out; a %% stays as it is.
  std::string replaced;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size()) {
      if (pattern[i + 1] == 'Z') {
        replaced += ZoneAsOffset(t, tm);
      } else {
        replaced += pattern.substr(i, 2);
      }
      ++i;
    } else {
      replaced += pattern[i];
    }
  }
  pattern = replaced;
#endif
  char buf[256];
  const std::size_t n = std::strftime(buf, sizeof buf, pattern.c_str(), &tm);
  return std::string(buf, n);
}

}  // namespace vostek::text
