// Finding and ending this user's processes, without a shell: the stand-in for tasklist and
// taskkill. Only processes owned by this user are seen. On Windows, where no process's command
// line can be read, only the programs this manager started with StartLasting are seen.
#pragma once
#include <set>
#include <string>
#include <vector>

namespace vostek::platform {

// This user's processes that were started with exactly this argument (one whole entry of
// /proc/<pid>/cmdline, e.g. "--user-data-dir=/home/u/Documents/VeldaManageProxy/10001/data").
std::vector<int> FindProcessesWithArgument(const std::string& argument);

// The arguments starting with the prefix that this user's processes were started with, found in
// one look at the process list (e.g. every "--user-data-dir=…" in use).
std::set<std::string> RunningArgumentsWithPrefix(const std::string& prefix);

// Ends the processes: SIGTERM first (Windows: WM_CLOSE to their windows), so that a browser can
// close its profile cleanly, then SIGKILL (Windows: the end of the whole job) for those still
// there after the grace period; waits (about 3 seconds more at most)
// until they are gone. False with a message when the list is empty or a process could not be
// signalled.
bool EndProcesses(const std::vector<int>& pids, const std::string& what, std::string& error, int graceMs = 3000);

}  // namespace vostek::platform
