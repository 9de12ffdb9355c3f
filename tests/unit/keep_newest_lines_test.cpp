#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "monitor/usage_record.hpp"
#include "platform/keep_newest_lines.hpp"

using namespace vostek;
namespace fs = std::filesystem;

namespace {

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(KeepNewestLines, KeepsTheNewestWholeLinesWithinBothLimits) {
  const fs::path dir = fs::temp_directory_path() / ("keep-" + monitor::NewUuid());
  fs::create_directories(dir);
  const fs::path file = dir / "lines.log";
  struct Case {
    const char* name;
    std::string content;
    std::uint64_t lines, bytes;
    std::string expect;
  } cases[] = {
      {"no limit", "a\nb\nc\n", 0, 0, "a\nb\nc\n"},
      {"within the line limit", "a\nb\nc\n", 3, 0, "a\nb\nc\n"},
      {"newest two", "a\nb\nc\n", 2, 0, "b\nc\n"},
      {"an unfinished last line counts as none and stays", "a\nb\nc", 1, 0, "b\nc"},
      {"bytes cut at the next line start", "aaaa\nbb\ncc\n", 0, 7, "bb\ncc\n"},
      {"bytes on a line start", "aaaa\nbb\ncc\n", 0, 6, "bb\ncc\n"},
      {"bytes smaller than the newest line", "aaaa\nbb\ncc\n", 0, 2, ""},
      {"the stricter of both", "a\nb\nc\nd\n", 3, 4, "c\nd\n"},
      {"empty file", "", 1, 1, ""},
  };
  std::mutex appendMutex;
  for (const auto& c : cases) {
    std::ofstream(file, std::ios::binary) << c.content;
    EXPECT_FALSE(KeepNewestLines(file.string(), c.lines, c.bytes, appendMutex)) << c.name;
    EXPECT_EQ(Read(file), c.expect) << c.name;
    EXPECT_FALSE(fs::exists(file.string() + ".trim")) << c.name;
  }
  // A missing file is nothing to trim.
  fs::remove(file);
  EXPECT_FALSE(KeepNewestLines(file.string(), 1, 0, appendMutex));
  EXPECT_FALSE(fs::exists(file));
  fs::remove_all(dir);
}

// A writer that holds lines back writes them out when told to let go: they are in the trimmed
// file, not left behind in the one it replaced.
TEST(KeepNewestLines, LinesHeldByTheWriterAreKept) {
  const fs::path dir = fs::temp_directory_path() / ("keep-" + monitor::NewUuid());
  fs::create_directories(dir);
  const fs::path file = dir / "lines.log";
  std::ofstream(file, std::ios::binary) << "a\nb\nc\n";
  std::mutex appendMutex;
  int letGoCalls = 0;
  auto letGo = [&] {
    ++letGoCalls;
    std::ofstream(file, std::ios::binary | std::ios::app) << "held\n";
  };
  EXPECT_FALSE(KeepNewestLines(file.string(), 2, 0, appendMutex, letGo));
  EXPECT_EQ(Read(file), "b\nc\nheld\n");
  EXPECT_EQ(letGoCalls, 1);
  fs::remove_all(dir);
}
