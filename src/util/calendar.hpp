// The local calendar fields of a moment, safe to call from any thread.
#pragma once
#include <ctime>
#include <string>

namespace vostek::text {

std::tm LocalCalendar(std::time_t t);

// strftime of the moment in local time. %Z is the zone's short name as Linux gives it ("UTC",
// "CET"); Microsoft's C library gives the zone's long name ("W. Europe Standard Time") with
// blanks in it, so there it is the offset from UTC instead ("UTC", "UTC+01:00").
std::string FormatLocal(const char* format, std::time_t t);

}  // namespace vostek::text
