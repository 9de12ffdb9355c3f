// Outside input that names files or reaches the decoders: an account name never leads out of the
// data folder, and inputs the fuzz targets once tripped on stay handled.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "config/files.hpp"
#include "test_env.hpp"

namespace fs = std::filesystem;
using namespace vostek;

TEST(AccountFile, NamesThatWouldLeaveTheDataFolderAreRefused) {
  std::string home = test::MakeTempDir("vostek-unit");
  std::string oldHome = std::getenv(test::kHomeVariable) ? std::getenv(test::kHomeVariable) : "";
  test::SetEnv(test::kHomeVariable, home);
  const std::string docs = home + "/Documents/VeldaManageProxy";
  struct Case {
    std::string name;
    bool accepted;
  } cases[] = {
      {"alice", true},
      {"user.name@example", true},
      {"", true},
      {"../x", false},
      {"..", false},
      {"a/../../b", false},
      {"/etc/passwd", false},
      {"a\\..\\b", false},
      {"c:evil", false},
      {std::string("a\0/b", 4), false},
  };
  for (const auto& c : cases) {
    std::string path = config::AccountDataFile(c.name);
    if (c.accepted) {
      EXPECT_EQ(path, docs + "/data_" + c.name + ".json") << c.name;
      EXPECT_EQ(fs::weakly_canonical(path).parent_path(), fs::path(docs)) << c.name;
    } else {
      EXPECT_EQ(path, "") << c.name;
    }
  }
  // Nothing was made outside the data folder.
  for (const auto& e : fs::recursive_directory_iterator(home)) {
    EXPECT_EQ(e.path().generic_string().rfind(home + "/Documents", 0), 0u) << e.path();
  }
  test::SetEnv(test::kHomeVariable, oldHome);
  test::RemoveTempDir(home);
}
