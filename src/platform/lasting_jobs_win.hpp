// Programs started to keep running (a port's browser), each in a job object of its own. Windows
// lets no process read another's command line through its documented calls, so the arguments a
// program was started with are kept here beside its job; a browser's helper processes join the
// job, and ending the job ends all of them. Only programs this manager started are known.
#pragma once
#include <windows.h>

#include <set>
#include <string>
#include <vector>

namespace vostek::platform {

// A new job for the program about to be started suspended with these arguments; null when none
// could be made. The job is kept until its processes have all ended.
HANDLE NewLastingJob(const std::vector<std::string>& argv);
// The process was started (in the job, or outside it when it could not join); its handle is
// duplicated and kept.
void LastingStarted(HANDLE job, HANDLE process);

// The running processes of the programs started with exactly this argument.
std::vector<int> LastingProcessesWithArgument(const std::string& argument);
// The arguments starting with the prefix of the programs that still run.
std::set<std::string> LastingArgumentsWithPrefix(const std::string& prefix);
// Ends every process of the job the process belongs to; false when it belongs to none known here.
bool EndLastingJobOf(int pid);

}  // namespace vostek::platform
