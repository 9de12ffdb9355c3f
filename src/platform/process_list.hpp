// Finding and ending this user's processes by their executable, without a shell: the stand-in for
// tasklist and taskkill. Only processes whose executable this user may read are seen.
#pragma once
#include <set>
#include <string>
#include <vector>

namespace vostek::platform {

// Processes whose executable's file name is exactly `name` (e.g. "chrome_10001").
std::vector<int> FindProcessesByName(const std::string& name);
// Processes running exactly the executable at `path` (resolved, absolute).
std::vector<int> FindProcessesByPath(const std::string& path);
bool IsProcessRunning(const std::string& name);

// Sends SIGKILL to each and waits (about 3 seconds at most) until they are gone, so that their
// executables can be replaced afterwards. False with a message when the list is empty or a
// process could not be signalled.
bool KillProcesses(const std::vector<int>& pids, const std::string& what, std::string& error);

}  // namespace vostek::platform

namespace vostek::platform {

// The executable file names of all processes this user may read, found in one look at the list.
std::set<std::string> RunningExecutableNames();

}  // namespace vostek::platform
