#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "monitor/usage_record.hpp"
#include "platform/file.hpp"
#include "platform/write_file_atomically.hpp"
#include "platform/read_whole_file.hpp"
#include "test_env.hpp"

using namespace vostek;
namespace fs = std::filesystem;

namespace {

void Put(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

struct TempFolder {
  fs::path dir = fs::temp_directory_path() / ("platform-file-" + monitor::NewUuid());
  TempFolder() { fs::create_directories(dir); }
  ~TempFolder() { fs::remove_all(dir); }
};

}  // namespace

// A file kept open (as the logs are) is the one under its name until the name is taken away from
// it; writing to it changes nothing.
TEST(FileIdentity, StillNamedUntilDeletedOrReplaced) {
  TempFolder t;
  const fs::path file = t.dir / "kept.log";
  const fs::path other = t.dir / "other.log";
  struct Case {
    const char* name;
    void (*change)(const fs::path& file, const fs::path& other);
    bool stillNamed;
    // The change takes the name from the open file: whether Windows frees the name of a file that
    // is still open at once depends on its version and file system (Wine keeps it until closed).
    bool takesNameFromOpenFile = false;
  } cases[] = {
      {"untouched", [](const fs::path&, const fs::path&) {}, true},
      {"appended to by someone else",
       [](const fs::path& f, const fs::path&) { std::ofstream(f, std::ios::app) << "x\n"; }, true},
      {"emptied in place", [](const fs::path& f, const fs::path&) { std::ofstream(f, std::ios::trunc); }, true},
      {"deleted", [](const fs::path& f, const fs::path&) { fs::remove(f); }, false, true},
      {"deleted and made again",
       [](const fs::path& f, const fs::path&) {
         fs::remove(f);
         Put(f, "new\n");
       },
       false, true},
      {"replaced by a rename",
       [](const fs::path& f, const fs::path& o) {
         Put(o, "new\n");
         fs::rename(o, f);
       },
       false, true},
      {"renamed away", [](const fs::path& f, const fs::path& o) { fs::rename(f, o); }, false},
      {"turned into a folder",
       [](const fs::path& f, const fs::path&) {
         fs::remove(f);
         fs::create_directory(f);
       },
       false, true},
  };
  for (const auto& c : cases) {
#ifdef _WIN32
    if (c.takesNameFromOpenFile) continue;
#endif
    fs::remove_all(file);
    fs::remove_all(other);
    platform::File open = platform::File::Open(file.string(), platform::OpenFor::Appending);
    ASSERT_TRUE(open.IsOpen()) << c.name;
    const auto identity = open.Identity();
    ASSERT_TRUE(identity) << c.name;
    EXPECT_EQ(platform::IdentityOf(file.string()), identity) << c.name;
    c.change(file, other);
    EXPECT_EQ(platform::StillNamed(file.string(), *identity), c.stillNamed) << c.name;
  }
}

TEST(ReplaceFileContent, WholeNewContentWithExactlyTheModeAndNothingLeftBeside) {
  TempFolder t;
  const fs::path file = t.dir / "data.json";
  struct Case {
    const char* name;
    const char* before;  // null: no file yet
    std::string bytes;
    unsigned mode;
  } cases[] = {
      {"a new file", nullptr, "{}\n", 0600},
      {"over a longer one", "{\"a\": \"a long old content\"}\n", "{}\n", 0600},
      {"empty content", "old\n", "", 0600},
      {"readable by others when asked", "old\n", "pem\n", 0644},
  };
  for (const auto& c : cases) {
    fs::remove(file);
    if (c.before) Put(file, c.before);
    EXPECT_FALSE(ReplaceFileContent(file.string(), c.bytes, c.mode)) << c.name;
    std::string content;
    EXPECT_TRUE(ReadWholeFile(file.string(), content)) << c.name;
    EXPECT_EQ(content, c.bytes) << c.name;
    if (test::kPosixModes) {
      EXPECT_EQ(static_cast<unsigned>(fs::status(file).permissions()) & 0777u, c.mode) << c.name;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(t.dir), fs::directory_iterator()), 1) << c.name;
  }
}

TEST(ReplaceFileContent, AFailedReplaceSaysWhyAndLeavesTheOldFile) {
  TempFolder t;
  // The name is taken by a folder that holds something: the temporary file cannot take its place.
  const fs::path taken = t.dir / "taken";
  fs::create_directories(taken / "inside");
  Error e = ReplaceFileContent(taken.string(), "new\n", 0600);
  ASSERT_TRUE(e);
  EXPECT_NE(e.Message().find(taken.string()), std::string::npos) << e;
  EXPECT_TRUE(fs::is_directory(taken / "inside"));
  EXPECT_EQ(std::distance(fs::directory_iterator(t.dir), fs::directory_iterator()), 1);
  // A folder that does not exist: not even the temporary file can be made.
  const fs::path nowhere = t.dir / "missing" / "data.json";
  e = ReplaceFileContent(nowhere.string(), "new\n", 0600);
  ASSERT_TRUE(e);
  EXPECT_NE(e.Message().find("missing"), std::string::npos) << e;
  EXPECT_FALSE(fs::exists(nowhere));
}
