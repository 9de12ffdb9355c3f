// The user's autostart entry on Linux, made from the shipped template: the Exec line names this
// program by its full path, written so that a desktop reads the path back unchanged.
#include <gtest/gtest.h>

#include "platform/autostart.hpp"

using namespace vostek;

namespace {

TEST(AutostartEntry, ExecNamesTheProgramByItsFullPath) {
  const std::string tmpl = "[Desktop Entry]\nType=Application\nExec=vostek-proxy-manager\nTerminal=false\n";
  struct Case {
    std::string templateText, program, want;
  };
  const Case cases[] = {
      {tmpl, "/usr/bin/vostek-proxy-manager",
       "[Desktop Entry]\nType=Application\nExec=/usr/bin/vostek-proxy-manager\nTerminal=false\n"},
      {tmpl, "/home/ann/My Apps/build/vostek-proxy-manager",
       "[Desktop Entry]\nType=Application\nExec=\"/home/ann/My Apps/build/vostek-proxy-manager\"\nTerminal=false\n"},
      // Inside quotes $ " ` \ are escaped, each escape doubled for the value's own escapes; % doubled.
      {tmpl, "/opt/a$b\"c`d\\e%f/p",
       "[Desktop Entry]\nType=Application\nExec=\"/opt/a\\\\$b\\\\\"c\\\\`d\\\\\\\\e%%f/p\"\nTerminal=false\n"},
      // A template without an Exec line, or without its last line break, still gets one.
      {"[Desktop Entry]\nType=Application", "/usr/bin/p", "[Desktop Entry]\nType=Application\nExec=/usr/bin/p\n"},
      {"[Desktop Entry]\nExec=x\n\n\n", "/usr/bin/p", "[Desktop Entry]\nExec=/usr/bin/p\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::AutostartEntryFor(c.templateText, c.program), c.want) << c.program;
}

}  // namespace
