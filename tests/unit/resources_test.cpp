// Where the shipped views/ and config/ are found: from the program's own path, never the
// working folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/cmdline.hpp"
#include "platform/resources.hpp"
#include "test_env.hpp"

using namespace vostek;
namespace fs = std::filesystem;

namespace {

class ResourceTree : public ::testing::Test {
 protected:
  void SetUp() override { root_ = test::MakeTempDir("vostek-resources"); }
  void TearDown() override { fs::remove_all(root_); }
  void Make(const std::string& rel) { fs::create_directories(root_ + "/" + rel); }
  std::string root_;
};

// Where a program that is not in a build tree looks: Linux's installed layout puts the files in
// <prefix>/share/vostek-proxy-manager beside <prefix>/bin; the Windows setup puts them beside the
// program (and a program with neither takes that same folder).
#ifdef _WIN32
const char* const kInstalledBin = "app";
const char* const kInstalledShare = "app";
const char* const kHalfTreeFallback = "half/build";
#else
const char* const kInstalledBin = "usr/bin";
const char* const kInstalledShare = "usr/share/vostek-proxy-manager";
const char* const kHalfTreeFallback = "half/share/vostek-proxy-manager";
#endif

TEST_F(ResourceTree, FoundFromTheProgramsOwnPath) {
  Make("tree/views");
  Make("tree/config");
  Make("tree/build-asan");
  Make("half/views");  // a build tree needs both folders; views alone is not one
  Make("half/build");
  Make(kInstalledBin);
  Make(std::string(kInstalledShare) + "/views");
  Make(std::string(kInstalledShare) + "/config");
  const std::string installed = std::string(kInstalledBin) + "/vostek-proxy-manager";
  struct Case {
    std::string exe, override, want;
  };
  const Case cases[] = {
      {"tree/build/vostek-proxy-manager", "", "tree"},
      {"tree/build-asan/vostek-proxy-manager", "", "tree"},
      {installed, "", kInstalledShare},
      {"half/build/vostek-proxy-manager", "", kHalfTreeFallback},
      {"tree/build/vostek-proxy-manager", "/elsewhere", "/elsewhere"},
      {installed, "/elsewhere", "/elsewhere"},
  };
  for (const auto& c : cases) {
    std::string want = c.want[0] == '/' ? c.want : root_ + "/" + c.want;
    EXPECT_EQ(platform::ResourceDirFor(root_ + "/" + c.exe, c.override), want) << c.exe;
  }
}

TEST_F(ResourceTree, TheWorkingFolderPlaysNoPart) {
  // A folder that looks like a source tree as the working folder changes nothing.
  Make("cwd/views");
  Make("cwd/config");
  Make(kInstalledBin);
  fs::path before = fs::current_path();
  fs::current_path(root_ + "/cwd");
  std::string got = platform::ResourceDirFor(root_ + "/" + kInstalledBin + "/vostek-proxy-manager", "");
  fs::current_path(before);
  EXPECT_EQ(got, root_ + "/" + kInstalledShare);
}

TEST(CommandLineVersion, AskedWithOneOrTwoDashes) {
  struct Case {
    std::vector<std::string> args;
    bool version, error;
  };
  const Case cases[] = {
      {{"--version"}, true, false},
      {{"-version"}, true, false},
      {{"-api_port", "8080", "--version"}, true, false},
      {{"--version=1"}, false, true},
      {{"-api_port", "8080"}, false, false},
  };
  for (const auto& c : cases) {
    auto cl = app::ParseCommandLine(c.args);
    EXPECT_EQ(cl.showVersion, c.version) << c.args[0];
    EXPECT_EQ(!cl.error.empty(), c.error) << c.args[0];
  }
}

}  // namespace
