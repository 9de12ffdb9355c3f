#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "api/browser.hpp"
#include "platform/browser_lookup.hpp"
#include "platform/file_copy.hpp"
#include "platform/process.hpp"
#include "platform/process_list.hpp"

using namespace vostek;
namespace fs = std::filesystem;

namespace {

struct TempDir {
  fs::path path;
  TempDir() {
    char tmpl[] = "/tmp/vostek-browser-XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempDir() { fs::remove_all(path); }
};

void WriteExecutable(const fs::path& p, const std::string& body) {
  std::ofstream(p) << body;
  fs::permissions(p, fs::perms::owner_all);
}

struct PathGuard {
  std::string saved;
  explicit PathGuard(const std::string& path) {
    saved = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", path.c_str(), 1);
  }
  ~PathGuard() { setenv("PATH", saved.c_str(), 1); }
};

}  // namespace

TEST(BrowserArguments, SevenInOrder) {
  api::LaunchFolders folders{"/h/Documents/VeldaManageProxy/10001/data", "/h/Documents/VeldaManageProxy/10001/cache"};
  config::BrowserSetting def = api::DefaultBrowserSetting(10001, false);
  config::BrowserSetting http = def;
  http.Mode = "http";
  http.Incognito = 0;
  http.Header = "Agent/1.0 (X)";
  http.Language = "";
  struct Case {
    config::BrowserSetting s;
    bool edge;
    std::vector<std::string> args;
  } cases[] = {
      {def, false,
       {"--proxy-server=SOCKS5://192.168.1.20:10001", "https://ip.example/", "--lang=zh-TW", "--incognito",
        "--user-agent=", "--user-data-dir=" + folders.profile, "--disk-cache-dir=" + folders.cache}},
      {http, false,
       {"--proxy-server=http://192.168.1.20:12001", "https://ip.example/", "--lang=zh-TW", "", "--user-agent=Agent/1.0 (X)",
        "--user-data-dir=" + folders.profile, "--disk-cache-dir=" + folders.cache}},
      {def, true,
       {"--proxy-server=SOCKS5://192.168.1.20:10001", "https://ip.example/", "--lang=zh-TW", "--inprivate",
        "--user-agent=", "--user-data-dir=" + folders.profile, "--disk-cache-dir=" + folders.cache}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(api::BrowserArguments(c.s, c.edge, 10001, "192.168.1.20", "https://ip.example/", folders), c.args);
  }
  // "socks5" in lower case is not the SOCKS5 mode: it goes to the inspection port.
  config::BrowserSetting lower = def;
  lower.Mode = "socks5";
  EXPECT_EQ(api::BrowserArguments(lower, false, 10001, "h", "", folders)[0], "--proxy-server=socks5://h:12001");
  EXPECT_EQ(api::PerPortExecutableName(10001), "chrome_10001");
}

TEST(BrowserLookup, PathOrderLinksAndLauncherScripts) {
  TempDir t;
  fs::create_directories(t.path / "bin");
  fs::create_directories(t.path / "lib/chromium");
  fs::create_directories(t.path / "opt/google/chrome");
  // Real executables (content does not matter for the lookup).
  WriteExecutable(t.path / "lib/chromium/chromium", "\x7f" "ELF");
  WriteExecutable(t.path / "opt/google/chrome/chrome", "\x7f" "ELF");
  // A Debian-style launcher with variables, a debugger line and an exec line.
  WriteExecutable(t.path / "bin/chromium",
                  "#!/bin/sh\nAPPNAME=chromium\nLIBDIR=" + (t.path / "lib").string() +
                      "/$APPNAME\nGDB=/bin/sh\nif [ x = y ]; then\n  $GDB \"$LIBDIR/$APPNAME\"\nfi\n"
                      "exec $LIBDIR/$APPNAME $CHROMIUM_FLAGS \"$@\"\n");
  // A Chrome-style launcher that starts "$HERE/chrome", reached through a link.
  WriteExecutable(t.path / "opt/google/chrome/google-chrome",
                  "#!/bin/bash\nHERE=\"`dirname \"$(readlink -f \"${BASH_SOURCE[0]}\")\"`\"\n"
                  "export CHROME_WRAPPER=x\nexec -a \"$0\" \"$HERE/chrome\" \"$@\"\n");
  fs::create_symlink(t.path / "opt/google/chrome/google-chrome", t.path / "bin/google-chrome-stable");

  std::string path, error;
  {
    PathGuard guard((t.path / "none").string() + ":" + (t.path / "bin").string());
    ASSERT_TRUE(platform::FindChromePath(path, error)) << error;
    EXPECT_EQ(path, (t.path / "opt/google/chrome/chrome").string());  // google-chrome-stable comes first
    fs::remove(t.path / "bin/google-chrome-stable");
    ASSERT_TRUE(platform::FindChromePath(path, error)) << error;
    EXPECT_EQ(path, (t.path / "lib/chromium/chromium").string());
    EXPECT_FALSE(platform::FindEdgePath(path, error));
    EXPECT_NE(error.find("microsoft-edge"), std::string::npos);
    fs::remove(t.path / "bin/chromium");
    EXPECT_FALSE(platform::FindChromePath(path, error));
  }
  // A script that starts nothing we can find is its own executable; a missing file is an error.
  WriteExecutable(t.path / "bin/own", "#!/bin/sh\necho hi\n");
  ASSERT_TRUE(platform::ResolveExecutable((t.path / "bin/own").string(), path, error));
  EXPECT_EQ(path, (t.path / "bin/own").string());
  EXPECT_FALSE(platform::ResolveExecutable((t.path / "bin/missing").string(), path, error));
}

TEST(BrowserCopy, BusyWhileRunningAndKilledByName) {
  TempDir t;
  std::string name = "vostek_copy_" + std::to_string(getpid());
  platform::CopyError first = platform::CopyFileWithNewName("/bin/sleep", (t.path / "a/b").string(), name);
  ASSERT_EQ(first.message, "");
  std::string copy = (t.path / "a/b" / name).string();
  EXPECT_TRUE(fs::status(copy).permissions() == fs::status("/bin/sleep").permissions());

  auto started = platform::StartProcess({copy, "600"}, false);
  ASSERT_TRUE(started.ok) << started.error;
  // Wait until the child runs the copy (not the spawner's image any more).
  for (int i = 0; i < 500 && !platform::IsProcessRunning(name); ++i) usleep(10000);
  ASSERT_TRUE(platform::IsProcessRunning(name));
  EXPECT_EQ(platform::FindProcessesByPath(copy), std::vector<int>{started.pid});

  platform::CopyError busy = platform::CopyFileWithNewName("/bin/sleep", (t.path / "a/b").string(), name);
  EXPECT_TRUE(busy.Busy()) << busy.message;
  EXPECT_EQ(busy.message.rfind("failed to create destination file: open " + copy + ": text file busy", 0), 0u)
      << busy.message;

  std::string error;
  EXPECT_TRUE(platform::KillProcesses(platform::FindProcessesByName(name), name, error)) << error;
  EXPECT_FALSE(platform::IsProcessRunning(name));
  EXPECT_EQ(platform::CopyFileWithNewName("/bin/sleep", (t.path / "a/b").string(), name).message, "");
  EXPECT_FALSE(platform::KillProcesses(platform::FindProcessesByName(name), name, error));

  platform::CopyError missing = platform::CopyFileWithNewName((t.path / "nope").string(), t.path.string(), "x");
  EXPECT_FALSE(missing.Busy());
  EXPECT_EQ(missing.message.rfind("failed to open source file: ", 0), 0u) << missing.message;
}
