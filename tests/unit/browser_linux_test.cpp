// Finding a browser on Linux (PATH, links, launcher scripts) and ending its processes, with
// shell scripts standing in for browsers.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <fstream>

#include "api/browser.hpp"
#include "platform/browser_lookup.hpp"
#include "platform/process.hpp"
#include "platform/process_list.hpp"
#include "test_env.hpp"

using namespace vostek;
namespace fs = std::filesystem;

namespace {

struct TempDir {
  fs::path path;
  TempDir() {
    path = test::MakeTempDir("vostek-browser");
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
    test::SetEnv("PATH", path);
  }
  ~PathGuard() { test::SetEnv("PATH", saved); }
};

}  // namespace

TEST(BrowserLookup, PathOrderLinksAndLauncherScripts) {
  TempDir t;
  fs::create_directories(t.path / "bin");
  fs::create_directories(t.path / "lib/chromium");
  fs::create_directories(t.path / "opt/google/chrome");
  // Real executables (content does not matter for the lookup).
  WriteExecutable(t.path / "lib/chromium/chromium",
                  "\x7f"
                  "ELF");
  WriteExecutable(t.path / "opt/google/chrome/chrome",
                  "\x7f"
                  "ELF");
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

TEST(BrowserProcesses, FoundByWholeArgumentAndEndedWithTermThenKill) {
  TempDir t;
  std::string profile = "--user-data-dir=" + (t.path / "10001/data").string();
  // One that ends on TERM, one that ignores TERM (ended by KILL after the grace period), and one
  // whose argument only begins like the profile switch (port 100011): never touched.
  WriteExecutable(t.path / "waits", "#!/bin/sh\nwhile :; do sleep 0.05; done\n");
  WriteExecutable(t.path / "ignores-term", "#!/bin/sh\ntrap '' TERM\nwhile :; do sleep 0.05; done\n");
  std::string waits = (t.path / "waits").string();
  auto plain = platform::StartProcess({"/bin/sh", waits, profile}, false);
  auto stubborn = platform::StartProcess({"/bin/sh", (t.path / "ignores-term").string(), profile}, false);
  auto other = platform::StartProcess({"/bin/sh", waits, profile + "1"}, false);
  ASSERT_TRUE(plain.ok && stubborn.ok && other.ok);
  std::vector<int> want{plain.pid, stubborn.pid};
  std::sort(want.begin(), want.end());
  // A shell's child between its fork and its exec still shows the shell's arguments, so the
  // two may come with a passing third: wait for the moment the list is exactly the two.
  // The same holds for the third until its shell has started.
  std::vector<int> found;
  std::set<std::string> prefixed;
  const std::set<std::string> wantPrefixed{profile, profile + "1"};
  for (int i = 0; i < 500; ++i) {
    found = platform::FindProcessesWithArgument(profile);
    std::sort(found.begin(), found.end());
    prefixed = platform::RunningArgumentsWithPrefix("--user-data-dir=" + t.path.string() + "/");
    if (found == want && prefixed == wantPrefixed) break;
    usleep(10000);
  }
  EXPECT_EQ(found, want);
  EXPECT_EQ(prefixed, wantPrefixed);

  std::string error;
  EXPECT_TRUE(platform::EndProcesses(found, "test", error, 300)) << error;
  // (A child forked just before its shell ended shows the arguments until it execs.)
  for (int i = 0; i < 100 && !platform::FindProcessesWithArgument(profile).empty(); ++i) usleep(10000);
  EXPECT_TRUE(platform::FindProcessesWithArgument(profile).empty());
  EXPECT_EQ(platform::FindProcessesWithArgument(profile + "1"), std::vector<int>{other.pid});
  EXPECT_FALSE(platform::EndProcesses({}, "test", error));
  EXPECT_TRUE(platform::EndProcesses({other.pid}, "test", error)) << error;
}

TEST(StartLasting, ABrowserThatEndsAtOnceIsReportedWithItsLastLine) {
  TempDir t;
  std::string out = (t.path / "out.log").string();
  auto failed = platform::StartLasting(
      {"/bin/sh", "-c", "echo starting; echo 'error while loading shared libraries: libnss3.so' >&2; exit 127"}, out,
      std::chrono::milliseconds(2000));
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.error, "error while loading shared libraries: libnss3.so");
  EXPECT_EQ(failed.exitStatus, 127);
  auto silent = platform::StartLasting({"/bin/true"}, out, std::chrono::milliseconds(2000));
  EXPECT_FALSE(silent.ok);
  EXPECT_EQ(silent.error, "it ended at once with exit status 0");
  auto missing = platform::StartLasting({(t.path / "nope").string()}, out, std::chrono::milliseconds(100));
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.error.find("nope"), std::string::npos) << missing.error;
  auto lasting = platform::StartLasting({"/bin/sleep", "600"}, out, std::chrono::milliseconds(200));
  ASSERT_TRUE(lasting.ok) << lasting.error;
  std::string error;
  EXPECT_TRUE(platform::EndProcesses({lasting.pid}, "sleep", error)) << error;
  EXPECT_EQ(fs::status(out).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}
