// The local calendar fields of a moment, safe to call from any thread.
#pragma once
#include <ctime>

namespace vostek::text {

std::tm LocalCalendar(std::time_t t);

}  // namespace vostek::text
