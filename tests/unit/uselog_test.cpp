#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "monitor/uselog.hpp"
#include "monitor/uselog_index.hpp"
#include "util/json.hpp"
#include "platform/console.hpp"
#include "platform/gathered_writer.hpp"
#include "util/json_members.hpp"
#include "test_env.hpp"

using namespace vostek;
namespace fs = std::filesystem;

namespace {

// Each test gets its own HOME, so its own use log.
class UseLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* h = std::getenv(test::kHomeVariable)) oldHome = h;
    home = fs::temp_directory_path() / ("uselog-" + monitor::NewUuid());
    fs::create_directories(home);
    test::SetEnv(test::kHomeVariable, home.string());
    monitor::ReloadUseLog();
  }
  void TearDown() override {
    test::SetEnv(test::kHomeVariable, oldHome);
    monitor::ReloadUseLog();
    test::RemoveTempDir(home);
  }
  void WriteFile(const std::string& content) {
    fs::create_directories(fs::path(monitor::UseLogPath()).parent_path());
    std::ofstream(monitor::UseLogPath(), std::ios::binary) << content;
    monitor::ReloadUseLog();
  }
  std::string ReadFile() {
    std::ifstream in(monitor::UseLogPath(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path home;
  std::string oldHome;
};

boost::json::object Record(std::int64_t duration, std::int64_t flows, const std::string& url = "u",
                           const std::string& host = "h", const std::string& trouble = "") {
  auto text = monitor::StoredRecordJson({.code = -1,
                                         .port = 8000,
                                         .status = "s",
                                         .host = host,
                                         .url = url,
                                         .protocol = monitor::Protocol::Socks5,
                                         .troubleshooting = trouble,
                                         .result = "r",
                                         .durationMs = duration,
                                         .flows = flows});
  return json::Parse(text)->as_object();
}

}  // namespace

TEST(UseLogRecord, FieldsFromArguments) {
  struct Case {
    std::int64_t duration, flows;
    std::string time, bandwidth, flowString;
    std::int64_t storedFlows;
  } cases[] = {
      {0, 0, "", "", "0 B", 0},
      {1, -5, "1 ms", "", "0 B", 0},
      {250, 1024, "250 ms", "1024 B", "1024 B", 1024},
      {0, 1025, "", "1025 B", "1.00 KB", 1025},
      {0, 1536, "", "1536 B", "1.50 KB", 1536},
      {0, 1048576, "", "1048576 B", "1024.00 KB", 1048576},
      {0, 1048577, "", "1048577 B", "1.00 MB", 1048577},
      {0, 1073741824, "", "1073741824 B", "1024.00 MB", 1073741824},
      {0, 1073741825, "", "1073741825 B", "1.00 GB", 1073741825},
  };
  for (const auto& c : cases) {
    auto r = Record(c.duration, c.flows);
    EXPECT_EQ(r.at("time").as_string(), c.time) << c.duration;
    EXPECT_EQ(r.at("bandwidth").as_string(), c.bandwidth) << c.flows;
    EXPECT_EQ(r.at("flow_string").as_string(), c.flowString) << c.flows;
    EXPECT_EQ(r.at("flows").as_int64(), c.storedFlows);
  }
  auto r = Record(0, 0, "", "host.test", "");
  EXPECT_EQ(r.at("url").as_string(), "host.test");
  EXPECT_EQ(r.at("troubleshooting").as_string(), "-");
  EXPECT_EQ(r.at("peer_proxy").as_string(), "-");
  EXPECT_TRUE(std::regex_match(std::string(r.at("uuid").as_string()),
                               std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
  EXPECT_TRUE(
      std::regex_match(std::string(r.at("use_time").as_string()), std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \S+)")));
  EXPECT_NEAR(static_cast<double>(r.at("create_at").as_int64()), static_cast<double>(monitor::UnixSeconds()), 5);
}

TEST(UseLogRecord, LineKeepsFieldOrderAndSortsMaps) {
  boost::json::object detail{{"z", 1}, {"a", 2}};
  boost::json::object result{{"time", 3}, {"body", nullptr}};
  std::string line =
      monitor::StoredRecordJson({.code = 200, .port = 1, .host = "h<&>", .result = result, .detail = detail});
  std::vector<std::string> keys;
  auto parsed = json::Parse(line);
  for (const auto& kv : parsed->as_object()) keys.emplace_back(kv.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"uuid", "code", "url", "host", "port", "status", "time", "peer_proxy",
                                            "use_protocol", "troubleshooting", "use_time", "bandwidth", "flows",
                                            "flow_string", "result", "create_at", "detail"}));
  EXPECT_TRUE(std::equal(keys.begin(), keys.end(), monitor::kStoredRecordKeys.begin(), monitor::kStoredRecordKeys.end()));
  EXPECT_NE(line.find(R"("result":{"body":null,"time":3})"), std::string::npos) << line;
  EXPECT_NE(line.find(R"("detail":{"a":2,"z":1})"), std::string::npos) << line;
  EXPECT_NE(line.find(R"("host":"h\u003c\u0026\u003e")"), std::string::npos) << line;
}

TEST(UseLogRecord, ProtocolIsStoredAsItsText) {
  const struct {
    monitor::Protocol protocol;
    const char* text;
  } cases[] = {
      {monitor::Protocol::Unknown, ""},
      {monitor::Protocol::Socks5, "socks5"},
      {monitor::Protocol::Https, "https"},
      {monitor::Protocol::Http, "http"},
  };
  for (const auto& c : cases) {
    auto r = json::Parse(monitor::StoredRecordJson({.protocol = c.protocol}))->as_object();
    EXPECT_EQ(r.at("use_protocol").as_string(), c.text);
    EXPECT_EQ(r.at("code").as_int64(), -1);  // a record names its success
  }
}

TEST_F(UseLogTest, FirstRecordMakesFolderAndFileAndPrintsNoClient) {
  ASSERT_FALSE(fs::exists(monitor::UseLogPath()));
  testing::internal::CaptureStdout();
  monitor::WriteUsageRecord({.code = -1,
                             .port = 8000,
                             .host = "a.test",
                             .protocol = monitor::Protocol::Http,
                             .result = "Unsupported protocol"});
  FlushGatheredWriters();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "no client\n");
  std::string content = ReadFile();
  ASSERT_FALSE(content.empty());
  EXPECT_EQ(content.back(), '\n');
  EXPECT_EQ(std::count(content.begin(), content.end(), '\n'), 1);
  if (test::kPosixModes) {
    EXPECT_EQ(fs::status(fs::path(monitor::UseLogPath()).parent_path()).permissions() & fs::perms::others_all,
              fs::perms::none);
  }
}

TEST_F(UseLogTest, ReadBackNewestFirstWithRowIndexAndKey) {
  testing::internal::CaptureStdout();
  for (int i = 0; i < 3; ++i) {
    // The middle record carries maps, a fraction and counts: what is kept in memory is made from
    // the record itself, and must read exactly as the line in the file does.
    boost::json::object detail = i == 1 ? boost::json::object{{"b", "2"}, {"a", "1"}} : boost::json::object{};
    boost::json::value result =
        i == 1 ? boost::json::value{{"z", 1}, {"a", {{"y", "q"}, {"b", 2.5}}}} : boost::json::value("r");
    monitor::WriteUsageRecord({.code = i == 1 ? 200 : -1,
                               .port = 8000 + i,
                               .host = "h",
                               .result = result,
                               .durationMs = i * 7,
                               .flows = i * 1500,
                               .detail = detail});
  }
  FlushGatheredWriters();
  testing::internal::GetCapturedStdout();
  auto list = monitor::GetUseLog();
  ASSERT_EQ(list.size(), 3u);
  for (int k = 0; k < 3; ++k) {
    const auto& o = list[k].as_object();
    EXPECT_EQ(o.at("key").as_int64(), k);
    EXPECT_EQ(o.at("rowIndex").as_int64(), 2 - k);
    EXPECT_EQ(o.at("port").as_int64(), 8000 + 2 - k);
  }
  // Read-back objects have their keys in ascending byte order, "key" and "rowIndex" included.
  std::vector<std::string> keys;
  for (const auto& kv : list[0].as_object()) keys.emplace_back(kv.key());
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  // What is kept in memory is what a fresh read of the file gives.
  std::string fromMemory = monitor::UseLogListJson();
  monitor::ReloadUseLog();
  EXPECT_EQ(monitor::UseLogListJson(), fromMemory);
}

TEST_F(UseLogTest, DamagedEmptyAndUnfinishedLines) {
  WriteFile("{\"b\":1,\"a\":{\"y\":1,\"x\":2}}\n\nnot json\n{\"c\":3}");
  EXPECT_EQ(monitor::UseLogListJson(),
            R"([{"key":0,"rowIndex":2},{"key":1,"rowIndex":1},{"a":{"x":2,"y":1},"b":1,"key":2,"rowIndex":0}])");
  // A record appended after an unfinished line does not merge with it: the unfinished line
  // becomes a damaged line of its own and the new record reads back whole.
  testing::internal::CaptureStdout();
  monitor::WriteUsageRecord({.code = -1, .port = 1, .host = "h", .result = "r"});
  FlushGatheredWriters();
  testing::internal::GetCapturedStdout();
  auto list = monitor::GetUseLog();
  ASSERT_EQ(list.size(), 5u);
  EXPECT_EQ(list[0].at("port").as_int64(), 1);
  EXPECT_EQ(list[1].at("c").as_int64(), 3);
  std::string fromMemory = monitor::UseLogListJson();
  monitor::ReloadUseLog();
  EXPECT_EQ(monitor::UseLogListJson(), fromMemory);
}

TEST_F(UseLogTest, ClearEmptiesFileAndList) {
  EXPECT_EQ(monitor::UseLogListJson(), "[]");  // no file yet
  WriteFile("{\"a\":1}\n{\"a\":2}\n");
  EXPECT_EQ(monitor::GetUseLog().size(), 2u);
  EXPECT_FALSE(monitor::ClearUseLog());
  EXPECT_TRUE(fs::exists(monitor::UseLogPath()));
  EXPECT_EQ(ReadFile(), "");
  EXPECT_EQ(monitor::GetUseLog().size(), 0u);
  testing::internal::CaptureStdout();
  monitor::WriteUsageRecord({.code = -1, .port = 1, .host = "h", .result = "r"});
  FlushGatheredWriters();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(monitor::GetUseLog().size(), 1u);
  EXPECT_EQ(monitor::GetUseLog()[0].at("rowIndex").as_int64(), 0);
}

// The file stays open between records; a record still lands in the file the path names, after
// clearing, after the file was removed and after it was replaced by another file.
TEST_F(UseLogTest, RecordsFollowThePathNotTheOpenFile) {
  auto record = [](const char* host) {
    testing::internal::CaptureStdout();
    monitor::WriteUsageRecord({.code = -1, .port = 1, .host = host, .result = "r"});
    FlushGatheredWriters();
    testing::internal::GetCapturedStdout();
  };
  auto hosts = [this] {
    std::string all, line;
    std::istringstream in(ReadFile());
    while (std::getline(in, line)) all += json::Parse(line)->at("host").as_string().c_str() + std::string(" ");
    return all;
  };
  record("a");
  EXPECT_FALSE(monitor::ClearUseLog());
  record("b");
  EXPECT_EQ(hosts(), "b ");
  if (!test::RunsUnderWine()) {
    fs::remove(monitor::UseLogPath());
    record("c");
    EXPECT_EQ(hosts(), "c ");
  }
  const std::string moved = monitor::UseLogPath() + ".old";
  fs::rename(monitor::UseLogPath(), moved);
  std::ofstream(monitor::UseLogPath(), std::ios::binary) << "";
  record("d");
  EXPECT_EQ(hosts(), "d ");
  std::ifstream old(moved, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}).find("\"d\""), std::string::npos);
}

TEST_F(UseLogTest, ListInPiecesIsTheWholeListAndASnapshotStaysAsTaken) {
  std::string content;
  for (int i = 0; i < 600; ++i)
    content += "{\"port\":" + std::to_string(i) + ",\"z\":\"" + std::string(i % 7, 'x') + "\"}\n";
  content += "\n";
  WriteFile(content);
  auto snap = monitor::TakeUseLogSnapshot();
  const std::string whole = monitor::UseLogListJson();
  for (std::size_t limit : {std::size_t(1), std::size_t(1000), std::size_t(1) << 40}) {
    std::string joined, piece;
    std::size_t key = 0;
    bool done = false;
    int pieces = 0;
    while (!done) {
      piece.clear();
      done = monitor::AppendReadBackList(snap, key, piece, limit);
      joined += piece;
      ++pieces;
    }
    EXPECT_EQ(joined, whole) << limit;
    if (limit == 1) {
      EXPECT_EQ(pieces, 601);
    }  // one record per piece at least
  }
  testing::internal::CaptureStdout();
  monitor::WriteUsageRecord({.code = -1, .port = 1, .host = "h", .result = "r"});
  FlushGatheredWriters();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(snap.size(), 601u);
  EXPECT_EQ(monitor::TakeUseLogSnapshot().size(), 602u);
  std::size_t key = 0;
  std::string again;
  monitor::AppendReadBackList(snap, key, again);
  EXPECT_EQ(again, whole);
}

// Lines as the encoder writes them are listed without being parsed; what they read back as must be
// exactly what parsing them gives, and any other line is parsed.
TEST(UseLogLines, LinesOfOurEncoderReadBackAsParsingThemDoes) {
  auto viaText = [](const std::string& line) {
    monitor::UseLogLines lines;
    lines.TakeContent(line + "\n");
    return lines.Snapshot();
  };
  auto viaParse = [](const std::string& line) {
    monitor::UseLogLines lines;
    lines.AddRecord(json::Parse(line)->as_object());
    return lines.Snapshot();
  };
  auto stored = [](boost::json::value result) {
    return monitor::StoredRecordJson({.code = 200,
                                      .port = 8001,
                                      .status = "200",
                                      .host = "h\xc3\xa9.test:443",
                                      .url = "http://h.test/a\"b\\c\td<&\x01",
                                      .result = std::move(result),
                                      .durationMs = 7,
                                      .flows = 1500,
                                      .detail = boost::json::object{{"b", "2"}, {"a", "1"}}});
  };
  // A record's own maps are written sorted; a map within one of their values is not, and is
  // sorted when read back.
  const std::string storedFlat = stored(boost::json::value{{"z", 1}, {"a", {{"b", 2.5}, {"y", "q"}}}});
  const std::string lines[] = {
      storedFlat,
      R"({"z":[1,{"b":null,"c":true}],"port":-3,"code":"200","host":7,"key":9,"rowIndex":4})",
      R"({})",
      R"({"port": 1})",                            // spaces
      R"({"p\u006frt":1})",                        // an escaped key
      R"({"result":{"b":1,"a":2}})",               // a map out of order
      R"({"port":1,"port":2})",                    // a key twice
      R"({"code":2e2,"port":1.5})",                // integers the parser judges
      R"({"url":"http://x/\/","n":2.50,"m":-0})",  // escapes and numbers written otherwise
      "{\"url\":\"a<b&c\xe2\x80\xa8\"}",           // text that is written escaped
      stored(boost::json::value{{"a", {{"y", "q"}, {"b", 2.5}}}}),
      R"({"result":[{"k":1,"k":2}]})",  // a key twice deeper down
  };
  for (const auto& line : lines) {
    auto a = viaText(line), b = viaParse(line);
    ASSERT_EQ(a.size(), 1u) << line;
    std::string ra, rb;
    a.at(0).AppendReadBack(ra, 3, 5);
    b.at(0).AppendReadBack(rb, 3, 5);
    EXPECT_EQ(ra, rb) << line;
    EXPECT_EQ(a.at(0).Code(), b.at(0).Code()) << line;
    EXPECT_EQ(a.at(0).Port(), b.at(0).Port()) << line;
    EXPECT_EQ(a.at(0).Flows(), b.at(0).Flows()) << line;
    for (std::size_t f = 0; f < monitor::kLogFields; ++f)
      EXPECT_EQ(a.at(0).Json(static_cast<monitor::LogField>(f)), b.at(0).Json(static_cast<monitor::LogField>(f)))
          << line;
  }
  // Which of them were taken as they stand.
  std::vector<json::MemberText> members;
  EXPECT_TRUE(json::ReadCompactMembers(storedFlat, members));
  EXPECT_TRUE(json::ReadCompactMembers(lines[1], members));
  EXPECT_EQ(members.size(), 6u);
  EXPECT_EQ(members[0].key, "z");
  EXPECT_EQ(members[0].value, R"([1,{"b":null,"c":true}])");
  for (std::size_t i : {3, 4, 7, 8, 9}) EXPECT_FALSE(json::ReadCompactMembers(lines[i], members)) << lines[i];
  for (const char* bad : {"", "{", R"({"a":})", R"({"a":01})", R"({"a":1,})", R"({"a":"\x"})", R"({"a":1}x)",
                          R"({"a":tru})", R"([1])", "{\"host\":\"\xff\"}"})
    EXPECT_FALSE(json::ReadCompactMembers(bad, members)) << bad;
}

// The index's facts of a line come from its members when it is a stored record as written, and from
// the parser otherwise: both must give the same facts, and only a stored record is marked.
TEST(UseLogIndex, FactsOfAStoredRecordAreTheParsersAndOnlyItIsMarked) {
  const std::string written = monitor::StoredRecordJson(
      {.code = 200, .port = 8001, .host = "h.test:443", .protocol = monitor::Protocol::Https, .flows = 1500});
  const std::string escapedHost = monitor::StoredRecordJson({.code = 200, .host = "h<&>"});
  std::string reordered = written;
  reordered.replace(reordered.find("\"code\""), 6, "\"kode\"");
  const struct {
    std::string line;
    bool marked;
  } cases[] = {
      {written, true},
      {escapedHost, true},  // a fact with an escape: the parser reads it
      {reordered, false},
      {R"({"code":2e2,"port":1.5,"host":"a","use_protocol":"http","create_at":5,"flows":9})", false},
      {"not json", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const monitor::LineFacts facts = monitor::DecodeLine(c.line);
    EXPECT_EQ(facts.detailTail > 0, c.marked);
    if (c.marked) {
      EXPECT_EQ(c.line.substr(c.line.size() - facts.detailTail), R"(,"detail":{}})");
    }
    monitor::LineFacts parsed;
    if (auto v = json::Parse(c.line); v && v->is_object()) parsed = monitor::FactsOf(v->as_object());
    EXPECT_EQ(std::tie(facts.code, facts.port, facts.flows, facts.createAt, facts.host, facts.protocol),
              std::tie(parsed.code, parsed.port, parsed.flows, parsed.createAt, parsed.host, parsed.protocol));
    EXPECT_EQ(monitor::EntryOf(facts, 0, c.line.size()).flags, c.marked ? monitor::kStoredShape : 0);
  }
}

// A record's line is made with its facts, without reading the line back: both must be what reading
// it gives, for a record of the stored shape and for one that is not (a map within "result" out of
// order).
TEST(UseLogIndex, ARecordsLineComesWithTheFactsReadingItGives) {
  const monitor::UsageRecord records[] = {
      {.code = 200, .port = 8001, .host = "h<&>.test:443", .protocol = monitor::Protocol::Http, .flows = 1500,
       .detail = boost::json::object{{"response_body", std::string(70000, 'b')}}},
      {.code = -1, .host = "h", .result = boost::json::object{{"k", boost::json::object{{"b", 1}, {"a", 2}}}}},
  };
  for (const auto& record : records) {
    const monitor::RecordLine line = monitor::EncodeRecordLine(monitor::StoredRecord(record));
    SCOPED_TRACE(line.text.substr(0, 200));
    auto parsed = json::Parse(line.text);
    ASSERT_TRUE(parsed && parsed->is_object());
    EXPECT_EQ(line.text, json::Encode(*parsed));
    const monitor::LineFacts read = monitor::DecodeLine(line.text);
    EXPECT_EQ(std::tie(line.facts.code, line.facts.port, line.facts.flows, line.facts.createAt, line.facts.host,
                       line.facts.protocol, line.facts.detailTail),
              std::tie(read.code, read.port, read.flows, read.createAt, read.host, read.protocol, read.detailTail));
  }
}
