// The user's autostart entry on Windows is the Run key's command line: the program's full path
// with backslashes, quoted when it holds a blank; the desktop-file template plays no part.
#include <gtest/gtest.h>

#include "platform/autostart.hpp"

using namespace vostek;

namespace {

TEST(AutostartEntry, RunKeyNamesTheProgramByItsFullPath) {
  const std::string tmpl = "[Desktop Entry]\nType=Application\nExec=vostek-proxy-manager\nTerminal=false\n";
  struct Case {
    std::string program, want;
  };
  const Case cases[] = {
      {"C:/Tools/vostek-proxy-manager.exe", "C:\\Tools\\vostek-proxy-manager.exe"},
      {"C:/Program Files/Vostek Proxy Manager/vostek-proxy-manager.exe",
       "\"C:\\Program Files\\Vostek Proxy Manager\\vostek-proxy-manager.exe\""},
      // A path that already has backslashes keeps them.
      {"D:\\Apps\\vpm.exe", "D:\\Apps\\vpm.exe"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::AutostartEntryFor(tmpl, c.program), c.want) << c.program;
    EXPECT_EQ(platform::AutostartEntryFor("", c.program), c.want) << c.program;
  }
}

}  // namespace
