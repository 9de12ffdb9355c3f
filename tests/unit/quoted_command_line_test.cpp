// The command line a started program splits back into its arguments.
#include <gtest/gtest.h>

#include "platform/quoted_command_line.hpp"

using namespace vostek;

namespace {

// The splitting rules of CommandLineToArgvW: the first argument ends at a blank, or at the
// closing quote when it starts with one; in the others 2n backslashes before a quote are n and
// the quote opens or closes a quoted part, 2n+1 are n and a literal quote, and backslashes before
// anything else are themselves.
std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> args;
  std::size_t i = 0;
  const auto blank = [&](std::size_t at) { return at < line.size() && (line[at] == ' ' || line[at] == '\t'); };
  if (i < line.size() && line[i] == '"') {
    const std::size_t close = line.find('"', i + 1);
    args.push_back(line.substr(i + 1, close - i - 1));
    i = close == std::string::npos ? line.size() : close + 1;
  } else {
    std::size_t end = i;
    while (end < line.size() && !blank(end)) ++end;
    args.push_back(line.substr(i, end - i));
    i = end;
  }
  for (;;) {
    while (blank(i)) ++i;
    if (i >= line.size()) break;
    std::string arg;
    bool quoted = false;
    while (i < line.size() && (quoted || !blank(i))) {
      std::size_t backslashes = 0;
      while (i < line.size() && line[i] == '\\') ++backslashes, ++i;
      if (i < line.size() && line[i] == '"') {
        arg.append(backslashes / 2, '\\');
        if (backslashes % 2) arg += '"';
        else quoted = !quoted;
        ++i;
      } else {
        arg.append(backslashes, '\\');
        if (i < line.size() && (quoted || !blank(i))) arg += line[i++];
      }
    }
    args.push_back(arg);
  }
  return args;
}

}  // namespace

TEST(QuotedCommandLine, ArgumentsAreQuotedOnlyWhenTheyMustBe) {
  struct Case {
    std::string argument, quoted;
  };
  const Case cases[] = {
      {"--user-data-dir=C:/Users/me/Documents/VeldaManageProxy/10001/data",
       "--user-data-dir=C:/Users/me/Documents/VeldaManageProxy/10001/data"},
      {R"(C:\dir\file)", R"(C:\dir\file)"},  // backslashes alone stay as they are
      {"", R"("")"},
      {"a b", R"("a b")"},
      {"tab\there", "\"tab\there\""},
      {R"(say "hi")", R"("say \"hi\"")"},
      {R"(a\"b)", R"("a\\\"b")"},
      {R"(C:\Program Files\x\)", R"("C:\Program Files\x\\")"},
      {R"(C:\Program Files\x\\)", R"("C:\Program Files\x\\\\")"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::QuotedArgument(c.argument), c.quoted) << c.argument;
}

TEST(QuotedCommandLine, TheProgramGetsBackExactlyItsArguments) {
  const std::vector<std::vector<std::string>> vectors = {
      {"chrome.exe", "--user-data-dir=C:/Users/Jo Doe/Documents/VeldaManageProxy/10001/data", "https://example.test/"},
      {R"(C:\Program Files\Google\Chrome\Application\chrome.exe)", "", "a\tb", R"(\\server\share\)"},
      {"tool", R"(\")", R"(\\")", R"(\\\)", R"("")", R"(a\\\"b c)", "ünï cödé \"q\""},
  };
  for (const auto& argv : vectors) {
    const std::string line = platform::QuotedCommandLine(argv);
    EXPECT_EQ(Split(line), argv) << line;
  }
}
