// The command line: one flag, api_port, in the single-dash style (-api_port 8080,
// -api_port=8080; --api_port works too).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vostek::app {

struct CommandLine {
  std::int64_t apiPort = 9966;
  bool showUsage = false;    // -h / -help: print the usage and end
  bool showVersion = false;  // -version / --version: print the version and end
  std::string error;         // set when the line is wrong: print it, the usage, and end
};

CommandLine ParseCommandLine(const std::vector<std::string>& args);
std::string UsageText(const std::string& program);

}  // namespace vostek::app
