// The one way the program starts other programs: an argument vector, never a shell.
#pragma once
#include <string>
#include <vector>

namespace vostek::platform {

struct ProcessResult {
  bool ok = false;
  int pid = 0;
  int exitStatus = -1;  // only when waited for
  std::string error;    // what went wrong, for the user
};

// Starts argv[0] (looked up on PATH when it has no slash) with the given arguments. With
// wait, blocks until it ends and reports a non-zero exit as a failure. Never call it with wait
// on the worker threads.
ProcessResult StartProcess(const std::vector<std::string>& argv, bool wait);

}  // namespace vostek::platform
