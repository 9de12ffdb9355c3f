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
  void SetUp() override {
    root_ = test::MakeTempDir("vostek-resources");
  }
  void TearDown() override { fs::remove_all(root_); }
  void Make(const std::string& rel) { fs::create_directories(root_ + "/" + rel); }
  std::string root_;
};

TEST_F(ResourceTree, FoundFromTheProgramsOwnPath) {
  Make("tree/views");
  Make("tree/config");
  Make("tree/build-asan");
  Make("half/views");  // a build tree needs both folders; views alone is not one
  Make("half/build");
  Make("usr/bin");
  Make("usr/share/vostek-proxy-manager/views");
  struct Case {
    std::string exe, override, want;
  };
  const Case cases[] = {
      {"tree/build/vostek-proxy-manager", "", "tree"},
      {"tree/build-asan/vostek-proxy-manager", "", "tree"},
      {"usr/bin/vostek-proxy-manager", "", "usr/share/vostek-proxy-manager"},
      {"half/build/vostek-proxy-manager", "", "half/share/vostek-proxy-manager"},
      {"tree/build/vostek-proxy-manager", "/elsewhere", "/elsewhere"},
      {"usr/bin/vostek-proxy-manager", "/elsewhere", "/elsewhere"},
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
  Make("usr/bin");
  fs::path before = fs::current_path();
  fs::current_path(root_ + "/cwd");
  std::string got = platform::ResourceDirFor(root_ + "/usr/bin/vostek-proxy-manager", "");
  fs::current_path(before);
  EXPECT_EQ(got, root_ + "/usr/share/vostek-proxy-manager");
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
