// The calendar fields of a moment in the local time zone, safely from any thread.
#pragma once
#include <ctime>

namespace vostek {

// localtime_r where the C library has it; Windows' C runtime names the same thing localtime_s
// (with its arguments the other way round).
std::tm LocalCalendar(std::time_t when);

}  // namespace vostek
