// Programs started with CreateProcessW. The child gets no handle of ours but the standard ones
// it is given (a browser that inherited a listening socket would hold the port after the manager
// closed it), a process group of its own (Ctrl+C in the manager's console is not its business),
// and no console window of its own when its output is dropped.
#include <windows.h>

#include <memory>

#include "platform/file.hpp"
#include "platform/handle_win.hpp"
#include "platform/lasting_jobs_win.hpp"
#include "platform/process.hpp"
#include "platform/quoted_command_line.hpp"
#include "platform/wide_text_win.hpp"

namespace vostek::platform {
namespace {

SECURITY_ATTRIBUTES Inheritable() { return {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE}; }

OwnedHandle OpenNull(DWORD access) {
  SECURITY_ATTRIBUTES sa = Inheritable();
  return OwnedHandle(::CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr));
}

struct Started {
  OwnedHandle process;
  DWORD pid = 0;
};

// How the child's standard handles are set: the console's own (none given), or input from NUL
// and output and error to `output`.
struct Spawning {
  HANDLE output = nullptr;  // inheritable; null: the manager's console
  bool hidden = false;      // a helper whose output means nothing: no window of its own
  HANDLE job = nullptr;     // the job it starts in, before it runs a single instruction
};

bool Spawn(const std::vector<std::string>& argv, const Spawning& how, Started& started, std::string& error) {
  if (argv.empty()) {
    error = "no program given";
    return false;
  }
  std::wstring line = Wide(QuotedCommandLine(argv));
  // A name without a folder is looked up by the system (the program's folder, the system folders
  // and PATH); a path is taken as it is.
  const bool bare = argv[0].find_first_of("/\\") == std::string::npos;
  const std::wstring program = bare ? std::wstring() : Wide(argv[0]);

  STARTUPINFOEXW info{};
  info.StartupInfo.cb = sizeof info;
  DWORD flags = CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT;
  if (how.hidden) flags |= CREATE_NO_WINDOW;
  if (how.job) flags |= CREATE_SUSPENDED;
  OwnedHandle input;
  std::unique_ptr<char[]> attributes;
  HANDLE inherited[2] = {};
  BOOL inherit = FALSE;
  if (how.output) {
    input = OpenNull(GENERIC_READ);
    if (!input) {
      error = "NUL: " + SystemErrorText(::GetLastError());
      return false;
    }
    info.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    info.StartupInfo.hStdInput = input.get();
    info.StartupInfo.hStdOutput = how.output;
    info.StartupInfo.hStdError = how.output;
    // Only these two handles go along, however many of ours are inheritable.
    inherited[0] = input.get();
    inherited[1] = how.output;
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    attributes = std::make_unique<char[]>(size);
    info.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.get());
    if (!::InitializeProcThreadAttributeList(info.lpAttributeList, 1, 0, &size) ||
        !::UpdateProcThreadAttribute(info.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                     sizeof inherited, nullptr, nullptr)) {
      error = "exec: \"" + argv[0] + "\": " + SystemErrorText(::GetLastError());
      return false;
    }
    flags |= EXTENDED_STARTUPINFO_PRESENT;
    inherit = TRUE;
  }
  PROCESS_INFORMATION pi{};
  const BOOL ok = ::CreateProcessW(program.empty() ? nullptr : program.c_str(), line.data(), nullptr, nullptr, inherit,
                                   flags, nullptr, nullptr, &info.StartupInfo, &pi);
  const DWORD failure = ::GetLastError();
  if (info.lpAttributeList) ::DeleteProcThreadAttributeList(info.lpAttributeList);
  if (!ok) {
    error = "exec: \"" + argv[0] + "\": " + SystemErrorText(failure);
    return false;
  }
  if (how.job) {
    ::AssignProcessToJobObject(how.job, pi.hProcess);
    LastingStarted(how.job, pi.hProcess);
    ::ResumeThread(pi.hThread);
  }
  ::CloseHandle(pi.hThread);
  started.process = OwnedHandle(pi.hProcess);
  started.pid = pi.dwProcessId;
  return true;
}

int ExitCode(HANDLE process) {
  DWORD code = 0;
  return ::GetExitCodeProcess(process, &code) ? static_cast<int>(code) : -1;
}

int WaitExit(HANDLE process) {
  ::WaitForSingleObject(process, INFINITE);
  return ExitCode(process);
}

std::string ReadBack(const std::string& path) {
  File in = File::Open(path, OpenFor::Reading);
  std::string text;
  char buf[4096];
  for (std::int64_t n; (n = in.Read(buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  return text;
}

}  // namespace

ProcessResult StartProcess(const std::vector<std::string>& argv, bool wait, ProgramOutput output) {
  ProcessResult r;
  OwnedHandle discard;
  if (output == ProgramOutput::Discard) {
    discard = OpenNull(GENERIC_WRITE);
    if (!discard) {
      r.error = "NUL: " + SystemErrorText(::GetLastError());
      return r;
    }
  }
  Started started;
  if (!Spawn(argv, {discard.get(), output == ProgramOutput::Discard, nullptr}, started, r.error)) return r;
  r.pid = static_cast<int>(started.pid);
  if (!wait) {
    r.ok = true;
    return r;
  }
  r.exitStatus = WaitExit(started.process.get());
  r.ok = r.exitStatus == 0;
  if (!r.ok) r.error = "exit status " + std::to_string(r.exitStatus);
  return r;
}

ProcessResult RunForOutput(const std::vector<std::string>& argv) {
  ProcessResult r;
  SECURITY_ATTRIBUTES sa = Inheritable();
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!::CreatePipe(&readEnd, &writeEnd, &sa, 0)) {
    r.error = "pipe: " + SystemErrorText(::GetLastError());
    return r;
  }
  OwnedHandle reading(readEnd), writing(writeEnd);
  ::SetHandleInformation(reading.get(), HANDLE_FLAG_INHERIT, 0);
  Started started;
  const bool ok = Spawn(argv, {writing.get(), true, nullptr}, started, r.error);
  // Our copy of the writing end is closed, so the read below ends when the child's does.
  writing.Reset();
  if (!ok) return r;
  r.pid = static_cast<int>(started.pid);
  char buf[4096];
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(reading.get(), buf, sizeof buf, &n, nullptr) || n == 0) break;
    if (r.output.size() < (1u << 20)) r.output.append(buf, n);
  }
  SettleExit(r, WaitExit(started.process.get()));
  return r;
}

ProcessResult StartLasting(const std::vector<std::string>& argv, const std::string& outputFile,
                           std::chrono::milliseconds settle) {
  ProcessResult r;
  SECURITY_ATTRIBUTES sa = Inheritable();
  OwnedHandle out(::CreateFileW(Wide(outputFile).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           &sa, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!out) {
    r.error = "cannot write \"" + outputFile + "\": " + SystemErrorText(::GetLastError());
    return r;
  }
  Started started;
  const bool ok = Spawn(argv, {out.get(), false, NewLastingJob(argv)}, started, r.error);
  out.Reset();
  if (!ok) return r;
  r.pid = static_cast<int>(started.pid);
  if (::WaitForSingleObject(started.process.get(), static_cast<DWORD>(settle.count())) == WAIT_OBJECT_0) {
    r.exitStatus = ExitCode(started.process.get());
    std::string last = LastLine(ReadBack(outputFile));
    r.error = last.empty() ? "it ended at once with exit status " + std::to_string(r.exitStatus) : last;
    return r;
  }
  r.ok = true;
  return r;
}

int OwnProcessId() { return static_cast<int>(::GetCurrentProcessId()); }

}  // namespace vostek::platform
