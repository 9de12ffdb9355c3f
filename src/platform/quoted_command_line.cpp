#include "platform/quoted_command_line.hpp"

namespace vostek::platform {

std::string QuotedArgument(const std::string& argument) {
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) return argument;
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are plain characters unless a quote follows them: then each is doubled, and the
    // quote itself takes one more.
    out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  // Before the closing quote they are doubled too, so that it stays a closing quote.
  out.append(backslashes * 2, '\\');
  out += '"';
  return out;
}

std::string QuotedCommandLine(const std::vector<std::string>& argv) {
  std::string line;
  for (std::size_t i = 0; i < argv.size(); ++i) {
    if (i > 0) {
      line += ' ';
      line += QuotedArgument(argv[i]);
    } else if (argv[0].empty() || argv[0].find_first_of(" \t") != std::string::npos) {
      line += '"' + argv[0] + '"';
    } else {
      line += argv[0];
    }
  }
  return line;
}

}  // namespace vostek::platform
