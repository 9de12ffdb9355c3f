#include <cstdio>
#include <string>
#include <vector>

#include "app/cmdline.hpp"
#include "core/settings.hpp"
#include "app/startup.hpp"
#include "app/version.hpp"
#include "core/app_name.hpp"
#include "platform/console.hpp"
#include "platform/signals.hpp"
#include "core/runlog.hpp"

int main(int argc, char** argv) {
  using namespace vostek;
  platform::IgnoreBrokenPipes();
  platform::RouteStopRequests();
  std::vector<std::string> args(argv + 1, argv + argc);
  app::CommandLine cl = app::ParseCommandLine(args);
  // Asking for the version touches nothing: no run log, no folder in the user's home.
  if (cl.showVersion) {
    std::printf("%s %s\n", core::kAppName, app::ProgramVersion());
    return 0;
  }
  // The run log is opened before anything else starts; without it the program does not run.
  std::string error;
  if (!runlog::Open(error)) {
    console::Log(error);
    return 1;
  }
  std::string program = argc > 0 ? argv[0] : "vostek-proxy-manager";
  if (cl.showUsage) {
    std::fputs(app::UsageText(program).c_str(), stderr);
    return 0;
  }
  if (!cl.error.empty()) {
    std::fprintf(stderr, "%s\n%s", cl.error.c_str(), app::UsageText(program).c_str());
    return 2;
  }
  core::LoadSettings();
  app::InitProxy(cl.apiPort);
  return 0;
}
