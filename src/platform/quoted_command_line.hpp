// Windows hands a new program one line of text, which the program splits into its arguments
// again (CommandLineToArgvW, and the C runtime, by the same rules). This writes an argument
// vector as that line so that the program gets back exactly the arguments given: blanks inside
// an argument, quotes, and backslashes before a quote or at the end all survive.
#pragma once
#include <string>
#include <vector>

namespace vostek::platform {

// One argument after the first: as it is when it holds no blank and no quote, else in quotes
// with each quote and the backslashes before it (or before the closing quote) escaped.
std::string QuotedArgument(const std::string& argument);

// The whole line. The program's name (argv[0]) is read by a simpler rule (no escapes: it ends at
// the closing quote), so it is only put in quotes; a name cannot hold a quote.
std::string QuotedCommandLine(const std::vector<std::string>& argv);

}  // namespace vostek::platform
