// Command line, worker pool, run log lines, records' JSON forms, secrets and the data file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "app/cmdline.hpp"
#include "core/runtime.hpp"
#include "config/files.hpp"
#include "config/models.hpp"
#include "config/save.hpp"
#include "config/port_store.hpp"
#include "platform/protect.hpp"
#include "util/json.hpp"
#include "core/runlog.hpp"
#include "test_env.hpp"

using namespace vostek;
namespace fs = std::filesystem;

namespace {

// A temporary HOME (and per-user config folder) for the duration of one test.
class TempHome : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test::MakeTempDir("vostek-unit");
    test::SetEnv(test::kHomeVariable, dir_);
    test::SetEnv("XDG_CONFIG_HOME", dir_ + "/.config");
  }
  void TearDown() override { test::RemoveTempDir(dir_); }
  std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string dir_;
};

}  // namespace

TEST(CommandLine, FlagForms) {
  struct Case {
    std::vector<std::string> args;
    std::int64_t port;
    bool usage;
    bool error;
  } cases[] = {
      {{}, 9966, false, false},
      {{"-api_port", "8080"}, 8080, false, false},
      {{"-api_port=8081"}, 8081, false, false},
      {{"--api_port", "8082"}, 8082, false, false},
      {{"--api_port=8083"}, 8083, false, false},
      {{"-h"}, 9966, true, false},
      {{"-api_port", "abc"}, 9966, false, true},
      {{"-api_port"}, 9966, false, true},
      {{"-port", "1"}, 9966, false, true},
  };
  for (const auto& c : cases) {
    auto cl = app::ParseCommandLine(c.args);
    EXPECT_EQ(cl.apiPort, c.port);
    EXPECT_EQ(cl.showUsage, c.usage);
    EXPECT_EQ(!cl.error.empty(), c.error);
  }
  EXPECT_NE(app::UsageText("p").find("API interface port (default 9966)"), std::string::npos);
}

TEST(WorkerPool, HalfTheProcessorsAboveTwo) {
  std::pair<unsigned, unsigned> cases[] = {{1, 1}, {2, 1}, {3, 1}, {4, 2}, {5, 2}, {8, 4}, {16, 8}};
  for (auto [n, want] : cases) EXPECT_EQ(core::WorkerCount(n), want) << n;
}

TEST_F(TempHome, RunLogLinesAndFilters) {
  std::string error;
  ASSERT_TRUE(runlog::Open(error)) << error;
  std::string path = runlog::getLogFileFullPath();
  EXPECT_TRUE(std::regex_match(path, std::regex(".*/Documents/VeldaManageProxy/logs/proxy-[0-9]{8}\\.log")));
  runlog::Notice(runlog::LoggerLevel, "request host ", "203.0.113.5:443");
  runlog::Info(2, "not written");
  runlog::Info(1, "Get Proxy information");
  runlog::Warn(0, "not written either");
  EXPECT_EQ(runlog::CurrentPrefix(), "[WARNING]");
  runlog::Warn(3, "error ---14");
  runlog::Notice(3, "filtered");
  runlog::Flush();
  std::string content = Slurp(path);
  std::regex line(
      "\\[NOTICE\\]\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2} \\[request host  203\\.0\\.113\\.5:443\\]\n"
      "\\[INFO\\]\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2} \\[Get Proxy information\\]\n"
      "\\[WARNING\\]\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2} \\[error ---14\\]\n");
  EXPECT_TRUE(std::regex_match(content, line)) << content;
  // A second open on the same day appends.
  ASSERT_TRUE(runlog::Open(error));
  runlog::Warn(3, "again");
  EXPECT_EQ(Slurp(path).rfind(content, 0), 0u);
  if (test::kPosixModes) {
    EXPECT_EQ(fs::status(runlog::getLogFilePath()).permissions() & fs::perms::all, fs::perms::owner_all);
  }
}

// Lines written from many threads at once reach the file whole and each thread's in its order,
// whether the writer thread or a Flush writes them.
TEST_F(TempHome, RunLogLinesFromManyThreadsStayWhole) {
  std::string error;
  ASSERT_TRUE(runlog::Open(error)) << error;
  constexpr int kThreads = 4, kLines = 2000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) runlog::Notice(runlog::LoggerLevel, "thread", t, "line", i);
    });
  for (auto& th : threads) th.join();
  runlog::Flush();
  std::istringstream in(Slurp(runlog::getLogFileFullPath()));
  std::regex whole(R"(\[NOTICE\]\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} \[thread (\d) line (\d+)\])");
  std::vector<int> next(kThreads, 0);
  std::string line;
  int count = 0;
  while (std::getline(in, line)) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, whole)) << line;
    int t = std::stoi(m[1]);
    EXPECT_EQ(std::stoi(m[2]), next[t]++);
    ++count;
  }
  EXPECT_EQ(count, kThreads * kLines);
}

TEST(Records, PortRecordFieldOrderAndOmissions) {
  config::ProxyLists p;
  p.Port = 10000;
  p.Password = "pw";
  p.Rules["502"] = config::RulesConfig{"502", "", "", "dg==", ""};
  p.Rules["1"] = config::RulesConfig{};
  std::string out = json::Encode(config::ToJson(p));
  EXPECT_EQ(out,
            R"({"port":10000,"http_port":0,"host":"","name":"","user":"","username":"","password":"pw","server":"",)"
            R"("status":"","connect_num":0,"connect_success":0,"connect_flows":0,"black_white":{"ip_enable":false,)"
            R"("domain_enable":false,"ip_mode":0,"domain_mode":0,"ip_white":"","ip_black":"","domain_white":"",)"
            R"("domain_black":""},"rules":{"1":{},"502":{"action":"502","value":"dg=="}},"test_url":"",)"
            R"("port_status":0,"chrome_open_status":0,"edge_open_status":0,"chrome_setting":0,"edge_setting":0})");
  p.Country = "US";
  p.ExtProxies = "1";
  p.Rules.clear();
  out = json::Encode(config::ToJson(p));
  EXPECT_NE(out.find(R"("password":"pw","country":"US","server")"), std::string::npos);
  EXPECT_NE(out.find(R"("ext_proxies":"1","rules":null)"), std::string::npos);
}

TEST(Records, DocumentNullsAndColumnKeyOrder) {
  config::ProxyConfiguration doc;
  std::string out = json::Encode(config::ToJson(doc));
  EXPECT_NE(out.find(R"("columns":null,"proxy_lists":null,"browser_type":{"chrome":null,"edge":null})"),
            std::string::npos);
  doc.Columns.emplace();
  (*doc.Columns)[9].Id = 9;
  (*doc.Columns)[10].Id = 10;
  out = json::Encode(config::ToJson(doc));
  EXPECT_LT(out.find(R"("10":)"), out.find(R"("9":)"));  // keys in byte order
}

TEST(Records, ReaderSkipsWrongTypesAndKeepsTheRest) {
  auto v = json::Parse(R"({"default":{"version":1,"test_url":"http://t"},"columns":{"3":{"id":3,"show":"x"},"x":{}},
    "proxy_lists":[{"port":"10000","name":"a","black_white":{"ip_enable":1,"ip_mode":2}},7,{"port":10001,"rules":[]}],
    "browser_type":{"chrome":[{"port":10001,"incognito":true,"mode":"SOCKS5"}],"edge":"no"}})");
  ASSERT_TRUE(v);
  config::ProxyConfiguration doc;
  config::FromJson(*v, doc);
  EXPECT_EQ(doc.Default.Version, "");
  EXPECT_EQ(doc.Default.TestUrl, "http://t");
  ASSERT_TRUE(doc.Columns);
  EXPECT_EQ(doc.Columns->size(), 1u);
  EXPECT_EQ(doc.Columns->at(3).Show, 0);
  ASSERT_EQ(doc.ProxyLists.size(), 2u);
  EXPECT_EQ(doc.ProxyLists[0].Port, 0);
  EXPECT_EQ(doc.ProxyLists[0].Name, "a");
  EXPECT_EQ(doc.ProxyLists[0].BlackWhite.IpMode, 2);
  EXPECT_FALSE(doc.ProxyLists[0].BlackWhite.IpEnable);
  EXPECT_EQ(doc.ProxyLists[1].Port, 10001);
  ASSERT_EQ(doc.BrowserType.Chrome.size(), 1u);
  EXPECT_EQ(doc.BrowserType.Chrome[0].Mode, "SOCKS5");
  EXPECT_TRUE(doc.BrowserType.Edge.empty());
}

TEST_F(TempHome, SecretsRoundTripAndPlainValuesReadAsThemselves) {
  for (std::string plain : {std::string("p@ss:w#rd é"), std::string(300, 'x'), std::string("a")}) {
    std::string stored = platform::Protect(plain);
    EXPECT_NE(stored, plain);
    // A one-letter secret may well occur in random Base64 by chance; longer ones must not.
    if (plain.size() > 3) {
      EXPECT_EQ(stored.find(plain), std::string::npos);
    }
    auto opened = platform::OpenSecret(stored);
    EXPECT_EQ(opened.state, platform::SecretState::Opened);
    EXPECT_EQ(opened.plain, plain);
  }
  EXPECT_EQ(platform::Protect(""), "");
  // Plain text and valid-looking Base64 that is not in our form are taken as they are.
  for (std::string plain : {"secret", "c2VjcmV0", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"}) {
    auto read = platform::OpenSecret(plain);
    EXPECT_EQ(read.state, platform::SecretState::Plain);
    EXPECT_EQ(read.plain, plain);
  }
  // A value in our form that does not open (tampered, or made under another key) is sealed:
  // never handed out as if it were the plain value.
  std::string stored = platform::Protect("value");
  stored[10] = stored[10] == 'A' ? 'B' : 'A';
  auto sealed = platform::OpenSecret(stored);
  EXPECT_EQ(sealed.state, platform::SecretState::Sealed);
  EXPECT_EQ(sealed.plain, "");
#ifndef _WIN32
  // Windows keeps the key in the user's own data protection: there is no key file.
  const std::string key = dir_ + "/.config/vostek-proxy-manager/secret.key";
  ASSERT_TRUE(fs::exists(key));
  EXPECT_EQ(fs::status(key).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
#endif
}

TEST_F(TempHome, CreateDirNeverTruncatesAndAcceptsFolders) {
  std::string file = dir_ + "/a/b/data.json";
  EXPECT_TRUE(config::CreateFileAndFolder(file));
  EXPECT_TRUE(fs::exists(file));
  std::ofstream(file) << "{\"x\":1}";
  EXPECT_TRUE(config::CreateFileAndFolder(file));
  EXPECT_EQ(Slurp(file), "{\"x\":1}");
  EXPECT_TRUE(config::CreateFileAndFolder(dir_ + "/a"));
  EXPECT_TRUE(fs::is_directory(dir_ + "/a"));
}

TEST_F(TempHome, UnreadableDataFileIsKeptAside) {
  std::string path = dir_ + "/data.json";
  std::ofstream(path) << "{\"proxy_lists\":[{\"port\":1";
  auto doc = config::ReadDocument(path);
  EXPECT_TRUE(doc.ProxyLists.empty());
  int copies = 0;
  for (const auto& e : fs::directory_iterator(dir_)) {
    if (e.path().filename().string().rfind("data.json.unreadable-", 0) == 0) {
      ++copies;
      EXPECT_EQ(Slurp(e.path().string()), "{\"proxy_lists\":[{\"port\":1");
    }
  }
  EXPECT_EQ(copies, 1);
  // An empty file is just empty: nothing to keep.
  std::ofstream(path, std::ios::trunc) << "  \n";
  config::ReadDocument(path);
  copies = 0;
  for (const auto& e : fs::directory_iterator(dir_))
    copies += e.path().filename().string().find("unreadable") != std::string::npos;
  EXPECT_EQ(copies, 1);
}

TEST_F(TempHome, SavePassSortsPortsProtectsSecretsAndPushes) {
  config::SetUpDataFile();
  std::vector<config::PushFields> pushed;
  config::SetPushHandler([&](config::PushFields f) { pushed.push_back(std::move(f)); });
  {
    config::Ports().Change([](config::PortState& state) {
      state.document = {};
      state.document.Default.Session = "sess-token";
      state.records.clear();
      state.chrome.clear();
      state.edge.clear();
    });
  }
  // No port list was ever loaded, fetched or made: the file is left alone and no empty list is
  // pushed over the account's.
  std::string before = Slurp(config::DataFilePath());
  config::SaveAndPush();
  EXPECT_EQ(Slurp(config::DataFilePath()), before);
  EXPECT_TRUE(pushed.empty());
  {
    config::Ports().Change([](config::PortState& state) {
      for (std::int64_t port : {10001, 10000, 9999}) {
        config::ProxyLists p;
        p.Port = port;
        p.Password = "pw<" + std::to_string(port);
        state.records[port] = p;
      }
    });
  }
  config::SaveAndPush();
  std::string written = Slurp(config::DataFilePath());
  EXPECT_NE(written.back(), '\n');
  // Plain values would stand escaped ("pw\u003c…"); Base64 never holds a backslash.
  EXPECT_EQ(written.find("pw\\u003c"), std::string::npos);
  EXPECT_EQ(written.find("sess-token"), std::string::npos);
  EXPECT_LT(written.find("\"port\": 9999"), written.find("\"port\": 10000"));
  EXPECT_LT(written.find("\"port\": 10000"), written.find("\"port\": 10001"));
  auto back = config::ReadDocument(config::DataFilePath());
  ASSERT_EQ(back.ProxyLists.size(), 3u);
  EXPECT_EQ(back.ProxyLists[1].Password, "pw<10000");
  EXPECT_EQ(back.Default.Session, "sess-token");
  ASSERT_EQ(pushed.size(), 1u);
  EXPECT_EQ(pushed[0].session, "sess-token");
  EXPECT_EQ(pushed[0].proxyLists.rfind("{\"10000\":", 0), 0u);                // keys in byte order
  EXPECT_NE(pushed[0].proxyLists.find("pw\\u003c10000"), std::string::npos);  // plain in the push
  // The quit save writes but does not push.
  config::SaveAndPush(false);
  EXPECT_EQ(pushed.size(), 1u);
  // Once known, an emptied map is the user's list: written as [] and pushed as {}.
  {
    config::Ports().Change([](config::PortState& state) { state.records.clear(); });
  }
  config::SaveAndPush();
  EXPECT_NE(Slurp(config::DataFilePath()).find("\"proxy_lists\": []"), std::string::npos);
  EXPECT_TRUE(config::ReadDocument(config::DataFilePath()).ProxyListsKnown);
  ASSERT_EQ(pushed.size(), 2u);
  EXPECT_EQ(pushed[1].proxyLists, "{}");
  config::SetPushHandler(nullptr);
  config::Ports().Change([](config::PortState& state) { state.document = {}; });
}

TEST_F(TempHome, SealedSecretsAreKeptAsStoredAndNeverUsedAsPlain) {
  // A value in our protected form that this key does not open (here: tampered; in life: saved
  // under another key file).
  std::string sealed = platform::Protect("real-pw");
  sealed[10] = sealed[10] == 'A' ? 'B' : 'A';
  auto parsed = json::Parse(R"({"default":{"session":")" + sealed + R"("},"proxy_lists":[{"port":10000,"password":")" +
                            sealed + R"("},{"port":10001,"password":"plain-pw"}]})");
  ASSERT_TRUE(parsed);
  config::ProxyConfiguration doc;
  config::FromJson(*parsed, doc, config::Secrets::Protected);
  EXPECT_EQ(doc.Default.Session, "");  // signed out
  EXPECT_EQ(doc.Default.SealedSession, sealed);
  ASSERT_EQ(doc.ProxyLists.size(), 2u);
  EXPECT_EQ(doc.ProxyLists[0].Password, "");
  EXPECT_EQ(doc.ProxyLists[0].SealedPassword, sealed);
  EXPECT_EQ(doc.ProxyLists[1].Password, "plain-pw");  // not in our form: plain text
  EXPECT_EQ(config::SealedSecretCount(doc), 2u);
  EXPECT_TRUE(config::ConnectInfoOf(doc.ProxyLists[0]).PasswordSealed);
  EXPECT_FALSE(config::ConnectInfoOf(doc.ProxyLists[1]).PasswordSealed);
  // Saved: byte for byte; shown: empty; in a backup: as stored.
  struct Case {
    config::Secrets mode;
    std::string expect;
  } cases[] = {{config::Secrets::Protected, sealed}, {config::Secrets::Plain, ""}, {config::Secrets::Backup, sealed}};
  for (const auto& c : cases) {
    auto out = config::ToJson(doc, c.mode).as_object();
    EXPECT_EQ(out["default"].as_object()["session"].as_string(), c.expect);
    EXPECT_EQ(out["proxy_lists"].as_array()[0].as_object()["password"].as_string(), c.expect);
  }
  // A new password replaces the sealed one.
  doc.ProxyLists[0].Password = "new-pw";
  doc.ProxyLists[0].SealedPassword.clear();
  auto saved = config::ToJson(doc, config::Secrets::Protected).as_object();
  std::string stored(saved["proxy_lists"].as_array()[0].as_object()["password"].as_string());
  EXPECT_EQ(platform::OpenSecret(stored).plain, "new-pw");
}
