// The one way the program starts other programs: an argument vector, never a shell.
#pragma once
#include <chrono>
#include <string>
#include <vector>

namespace vostek::platform {

struct ProcessResult {
  bool ok = false;
  int pid = 0;
  int exitStatus = -1;  // only when waited for, or when it ended while being watched
  std::string error;    // what went wrong, for the user
  std::string output;   // what it printed, when asked for
};

// Where a started program's standard output and error go: the manager's console, or nowhere (a
// helper such as xdg-open or zenity whose chatter means nothing to the user).
enum class ProgramOutput { Console, Discard };

// Starts argv[0] (looked up on PATH when it has no slash; on Windows by the system's search, the
// arguments written as one command line the program splits back exactly) with the given
// arguments. With
// wait, blocks until it ends and reports a non-zero exit as a failure. Never call it with wait
// on the worker threads.
ProcessResult StartProcess(const std::vector<std::string>& argv, bool wait,
                           ProgramOutput output = ProgramOutput::Console);

// Runs the program to its end and returns what it wrote to standard output and standard error
// (at most 1 MiB) in output. A non-zero exit is a failure. Blocks: never on the worker threads.
ProcessResult RunForOutput(const std::vector<std::string>& argv);

// Starts a program that is to keep running on its own (a browser): its standard output and
// error go to outputFile (made afresh, mode 0600), and it is watched for `settle`. When it ends
// within that time the result is a failure whose error is the last line it printed (or its exit
// status when it printed nothing). Blocks for `settle`: never on the worker threads. On Windows
// the program runs in a job object of its own, through which the process list finds it by its
// arguments and ends it with its helper processes.
ProcessResult StartLasting(const std::vector<std::string>& argv, const std::string& outputFile,
                           std::chrono::milliseconds settle);

// This process's own id.
int OwnProcessId();

// The last non-empty line of the text, without surrounding blanks.
std::string LastLine(const std::string& text);

// Settles the result of a program that has ended with this status: 0 is success; a failure's
// error is the last line it printed, or its exit status when it printed nothing.
void SettleExit(ProcessResult& r, int exitStatus);

}  // namespace vostek::platform
