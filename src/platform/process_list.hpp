// The running processes of the machine, by name (the part tasklist plays on Windows).
#pragma once
#include <set>
#include <string>

namespace vostek::platform {

// The names of all running processes: each process's command name and the base name of its
// executable. Empty when the list cannot be read.
std::set<std::string> RunningProcessNames();

}  // namespace vostek::platform
