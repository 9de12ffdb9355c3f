#include "platform/lasting_jobs_win.hpp"

#include <tlhelp32.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace vostek::platform {
namespace {

struct Lasting {
  HANDLE job = nullptr;      // null when the program could not join a job
  HANDLE process = nullptr;  // the started process
  DWORD pid = 0;
  std::vector<std::string> argv;
  ~Lasting() {
    if (job) ::CloseHandle(job);
    if (process) ::CloseHandle(process);
  }
};

std::mutex lastingMutex;
std::vector<std::unique_ptr<Lasting>>& Programs() {
  static auto* programs = new std::vector<std::unique_ptr<Lasting>>;
  return *programs;
}

bool Running(HANDLE process) { return process && ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT; }

// The process and its descendants, from one snapshot of the process list: the stand-in for the
// job when the program could not join one.
std::vector<int> ProcessTree(DWORD root) {
  std::vector<PROCESSENTRY32W> all;
  HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return {static_cast<int>(root)};
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry))
    all.push_back(entry);
  ::CloseHandle(snapshot);
  std::vector<int> tree{static_cast<int>(root)};
  for (std::size_t i = 0; i < tree.size(); ++i) {
    for (const auto& e : all) {
      if (static_cast<int>(e.th32ParentProcessID) == tree[i] && e.th32ProcessID != root &&
          std::find(tree.begin(), tree.end(), static_cast<int>(e.th32ProcessID)) == tree.end())
        tree.push_back(static_cast<int>(e.th32ProcessID));
    }
  }
  return tree;
}

std::vector<int> JobProcesses(HANDLE job) {
  // The list's header is followed by as many ids as fit.
  std::vector<ULONG_PTR> buffer(1024);
  auto* list = reinterpret_cast<JOBOBJECT_BASIC_PROCESS_ID_LIST*>(buffer.data());
  if (!::QueryInformationJobObject(job, JobObjectBasicProcessIdList, list,
                                   static_cast<DWORD>(buffer.size() * sizeof(ULONG_PTR)), nullptr) &&
      ::GetLastError() != ERROR_MORE_DATA)
    return {};
  std::vector<int> pids;
  for (DWORD i = 0; i < list->NumberOfProcessIdsInList; ++i) pids.push_back(static_cast<int>(list->ProcessIdList[i]));
  return pids;
}

// The processes of a program that still run; none when all have ended.
std::vector<int> ProcessesOf(const Lasting& program) {
  if (program.job) return JobProcesses(program.job);
  return Running(program.process) ? ProcessTree(program.pid) : std::vector<int>{};
}

// Calls visit(program, its processes) for each program that still runs, and forgets the others.
// Called with lastingMutex held.
template <typename Visit>
void EachRunning(Visit visit) {
  auto& programs = Programs();
  for (auto it = programs.begin(); it != programs.end();) {
    const std::vector<int> pids = ProcessesOf(**it);
    if (pids.empty()) {
      it = programs.erase(it);
      continue;
    }
    visit(**it, pids);
    ++it;
  }
}

}  // namespace

HANDLE NewLastingJob(const std::vector<std::string>& argv) {
  HANDLE job = ::CreateJobObjectW(nullptr, nullptr);
  if (!job) return nullptr;
  auto program = std::make_unique<Lasting>();
  program->job = job;
  program->argv = argv;
  std::lock_guard lock(lastingMutex);
  Programs().push_back(std::move(program));
  return job;
}

void LastingStarted(HANDLE job, HANDLE process) {
  std::lock_guard lock(lastingMutex);
  for (auto& program : Programs()) {
    if (program->job != job || program->process) continue;
    ::DuplicateHandle(::GetCurrentProcess(), process, ::GetCurrentProcess(), &program->process, 0, FALSE,
                      DUPLICATE_SAME_ACCESS);
    program->pid = ::GetProcessId(process);
    BOOL inJob = FALSE;
    // Outside the job (its assignment failed): followed through its process tree instead.
    if (!::IsProcessInJob(process, job, &inJob) || !inJob) {
      ::CloseHandle(program->job);
      program->job = nullptr;
    }
    return;
  }
}

std::vector<int> LastingProcessesWithArgument(const std::string& argument) {
  std::vector<int> found;
  std::lock_guard lock(lastingMutex);
  EachRunning([&](const Lasting& program, const std::vector<int>& pids) {
    if (std::find(program.argv.begin(), program.argv.end(), argument) != program.argv.end())
      found.insert(found.end(), pids.begin(), pids.end());
  });
  return found;
}

std::set<std::string> LastingArgumentsWithPrefix(const std::string& prefix) {
  std::set<std::string> found;
  std::lock_guard lock(lastingMutex);
  EachRunning([&](const Lasting& program, const std::vector<int>&) {
    for (const auto& a : program.argv) {
      if (a.compare(0, prefix.size(), prefix) == 0) found.insert(a);
    }
  });
  return found;
}

bool EndLastingJobOf(int pid) {
  std::lock_guard lock(lastingMutex);
  for (const auto& program : Programs()) {
    if (!program->job) continue;
    const auto pids = JobProcesses(program->job);
    if (std::find(pids.begin(), pids.end(), pid) != pids.end()) return ::TerminateJobObject(program->job, 1) != 0;
  }
  return false;
}

}  // namespace vostek::platform
