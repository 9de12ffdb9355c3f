#include "app/cmdline.hpp"

#include "util/text.hpp"

namespace vostek::app {

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine cl;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") break;
    if (a.size() < 2 || a[0] != '-') break;  // the first non-flag argument ends the flags
    std::string name = a.substr(a[1] == '-' ? 2 : 1);
    std::string value;
    bool hasValue = false;
    if (auto eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      hasValue = true;
    }
    if (name == "h" || name == "help") {
      cl.showUsage = true;
      return cl;
    }
    if (name == "version" && !hasValue) {
      cl.showVersion = true;
      return cl;
    }
    if (name != "api_port") {
      cl.error = "flag provided but not defined: -" + name;
      return cl;
    }
    if (!hasValue) {
      if (i + 1 >= args.size()) {
        cl.error = "flag needs an argument: -api_port";
        return cl;
      }
      value = args[++i];
    }
    std::int64_t port = 0;
    if (!text::ParseInt(value, port)) {
      cl.error = "invalid value \"" + value + "\" for flag -api_port: parse error";
      return cl;
    }
    cl.apiPort = port;
  }
  return cl;
}

std::string UsageText(const std::string& program) {
  return "Usage of " + program +
         ":\n  -api_port int\n    \tAPI interface port (default 9966)\n  -version\n    \tprint the version and end\n";
}

}  // namespace vostek::app
