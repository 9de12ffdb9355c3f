// A file name full of shell syntax reaches the started program as one argument. Linux only: the
// name holds characters Windows does not allow in a file name, and the program is touch.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/process.hpp"
#include "test_env.hpp"

namespace fs = std::filesystem;
using namespace vostek;

TEST(StartProcess, ArgumentsReachTheProgramLiterallyWithoutAShell) {
  std::string dir = test::MakeTempDir("vostek-unit");
  const std::string name = "a b;touch pwned $(touch pwned2) `touch pwned3` | > out &";
  auto r = platform::StartProcess({"touch", dir + "/" + name}, true);
  ASSERT_TRUE(r.ok) << r.error;
  std::vector<std::string> made;
  for (const auto& e : fs::directory_iterator(dir)) made.push_back(e.path().filename().string());
  EXPECT_EQ(made, std::vector<std::string>{name});
  for (const char* p : {"pwned", "pwned2", "pwned3", "out"}) EXPECT_FALSE(fs::exists(p)) << p;
  fs::remove_all(dir);
}
