// The log and statistics handlers over a small use log written as a file.
#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "api/logs.hpp"
#include "api/stats.hpp"
#include "monitor/uselog.hpp"
#include "util/json.hpp"
#include "platform/console.hpp"
#include "test_env.hpp"

using namespace vostek;
namespace fs = std::filesystem;

namespace {

std::string Line(std::int64_t code, std::int64_t port, const std::string& url, const std::string& host,
                 const std::string& protocol, std::int64_t flows, std::int64_t createAt) {
  boost::json::object o;
  o["uuid"] = "u-" + std::to_string(port);
  o["code"] = code;
  o["url"] = url;
  o["host"] = host;
  o["port"] = port;
  o["status"] = "s";
  o["time"] = "";
  o["peer_proxy"] = "-";
  o["use_protocol"] = protocol;
  o["troubleshooting"] = "-";
  o["use_time"] = "t";
  o["bandwidth"] = "";
  o["flows"] = flows;
  o["flow_string"] = "";
  o["result"] = "r";
  o["create_at"] = createAt;
  o["detail"] = boost::json::object();
  return json::Encode(o);
}

class LogApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* h = std::getenv(test::kHomeVariable)) oldHome = h;
    home = fs::temp_directory_path() / ("logapi-" + monitor::NewUuid());
    fs::create_directories(home);
    test::SetEnv(test::kHomeVariable, home.string());
    // rows: 0 A, 1 empty, 2 damaged, 3 B, 4 C; the last piece has no line feed and is not read.
    Write(Line(200, 8080, "http://Shop.example/cart", "shop.example", "https", 2000, 100) + "\n" + "\n" +
          "{\"code\":200,\"port\":\n" + Line(200, 443, "news.example:443", "news.example", "socks5", 1500, 100) + "\n" +
          Line(-1, 1080, "blocked.example", "blocked.example", "socks5", 0, 50) + "\n" +
          Line(200, 9999, "tail.example", "tail.example", "socks5", 1, 999));
  }
  void TearDown() override {
    test::SetEnv(test::kHomeVariable, oldHome);
    monitor::ReloadUseLog();
    test::RemoveTempDir(home);
  }
  void Write(const std::string& content) {
    fs::create_directories(fs::path(monitor::UseLogPath()).parent_path());
    std::ofstream(monitor::UseLogPath(), std::ios::binary) << content;
    monitor::ReloadUseLog();
  }
  // The body as the client receives it, also when it is sent as it is made.
  static std::string Body(const api::Response& r) {
    if (!r.stream) return r.body;
    std::string body;
    while (r.stream(body)) {
    }
    return body;
  }
  static boost::json::value Data(const api::Response& r) {
    const std::string body = Body(r);
    auto v = json::Parse(body);
    EXPECT_TRUE(v && v->is_object()) << body;
    EXPECT_EQ(v->at("code"), 0);
    EXPECT_EQ(v->at("msg"), "OK");
    return v->at("data");
  }
  static std::vector<std::int64_t> Rows(const boost::json::value& list) {
    std::vector<std::int64_t> rows;
    if (list.is_array())
      for (const auto& r : list.get_array()) rows.push_back(r.at("rowIndex").as_int64());
    return rows;
  }
  static api::Request Form(std::map<std::string, std::string> form, std::string method = "POST") {
    api::Request req;
    req.method = std::move(method);
    req.form = std::move(form);
    return req;
  }
  fs::path home;
  std::string oldHome;
};

}  // namespace

TEST_F(LogApiTest, ListingFiltersAndSortsNewestFirst) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> form;
    std::vector<std::int64_t> rows;
  } cases[] = {
      // create_at 100, 100, 50, then the two zero records; equal times keep the newest line first.
      {"everything", {}, {3, 0, 4, 2, 1}},
      {"all proxy ports, trimmed", {{"port", "  All Proxy Ports "}}, {3, 0, 4, 2, 1}},
      {"port is a substring", {{"port", "80"}}, {0, 4}},
      {"filter matches url in any case or the port", {{"filter", " SHOP "}}, {0}},
      {"filter on the port number", {{"filter", "44"}}, {3}},
      {"cate all", {{"cate", "All"}}, {3, 0, 4, 2, 1}},
      {"address keeps case and is not trimmed", {{"address", "News.example"}}, {}},
      {"address", {{"address", "news.example"}}, {3}},
      {"protocol", {{"protocol", "socks"}}, {3, 4}},
  };
  for (const auto& c : cases) {
    auto data = Data(api::LogRecord(Form(c.form)));
    EXPECT_EQ(Rows(data), c.rows) << c.name;
    if (c.rows.empty()) {
      EXPECT_TRUE(data.is_null()) << c.name;
    }
  }
  // A damaged line is a record of zeros with every key.
  auto all = Data(api::LogRecord(Form({})));
  const auto& damaged = all.as_array()[3].as_object();
  EXPECT_EQ(damaged.size(), 16u);
  EXPECT_EQ(damaged.at("code"), 0);
  EXPECT_TRUE(damaged.at("result").is_null());
  EXPECT_EQ(all.as_array()[0].at("flows"), 1500);
}

TEST_F(LogApiTest, EmptyResultIsNullInTheEnvelope) {
  auto r = api::LogRecord(Form({{"port", "7"}}));
  EXPECT_EQ(Body(r), R"({"code":0,"data":null,"msg":"OK"})");
  EXPECT_EQ(r.status, 200u);
}

TEST_F(LogApiTest, DownloadKeepsLogOrderAndReadsQueryForThreeFields) {
  // POST: all five form fields, no sort by time: newest line first.
  auto r = api::DownloadLog(Form({{"protocol", "socks5"}}));
  EXPECT_EQ(r.contentType, "application/json");
  ASSERT_EQ(r.headers.size(), 1u);
  EXPECT_EQ(r.headers[0].first, "Content-Disposition");
  EXPECT_EQ(r.headers[0].second, "attachment; filename=use_log.json");
  const std::string body = Body(r);
  EXPECT_EQ(Rows(*json::Parse(body)), (std::vector<std::int64_t>{4, 3}));
  EXPECT_NE(body.find("\n  {\n    \"rowIndex\": 4,"), std::string::npos) << body;

  // GET: port, filter and cate from the query; address and protocol only from the body.
  api::Request get = Form({}, "GET");
  get.query = {{"port", "80"}, {"address", "nothing"}, {"protocol", "nothing"}};
  EXPECT_EQ(Rows(*json::Parse(Body(api::DownloadLog(get)))), (std::vector<std::int64_t>{4, 0}));
  get.query = {{"filter", "zzz"}};
  EXPECT_EQ(Body(api::DownloadLog(get)), "null");
  // A body value wins over the query.
  get.form = {{"cate", "news"}};
  get.query = {{"cate", "blocked"}};
  EXPECT_EQ(Rows(*json::Parse(Body(api::DownloadLog(get)))), (std::vector<std::int64_t>{3}));
}

TEST_F(LogApiTest, StatisticsOverTheFile) {
  auto data = Data(api::StatsLog(Form({})));
  // One request each: the host with more bytes first (both show as 1 KB; the exact bytes beside).
  // The ports are listed by number.
  EXPECT_EQ(
      json::Encode(data),
      R"({"domain":[{"title":"shop.example","flows":1,"request_num":1,"unit":"KB","bytes":2000},)"
      R"({"title":"news.example","flows":1,"request_num":1,"unit":"KB","bytes":1500}],)"
      R"("protocol":[{"title":"socks5","flows":1,"request_num":1,"unit":"KB","bytes":1500},)"
      R"({"title":"https","flows":1,"request_num":1,"unit":"KB","bytes":2000}],)"
      R"("port":[{"title":"443","flows":1,"request_num":1,"unit":"KB","bytes":1500},)"
      R"({"title":"8080","flows":1,"request_num":1,"unit":"KB","bytes":2000}],"request_num":2,"counting":false})");
}

TEST_F(LogApiTest, ClearingEmptiesForListingAndStatistics) {
  testing::internal::CaptureStdout();
  auto r = api::ClearLog(Form({}));
  console::Flush();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(r.body, R"({"code":0,"data":{},"msg":"OK"})");
  if (test::kCapturesConsole) EXPECT_NE(out.find("no client\n"), std::string::npos);
  EXPECT_EQ(fs::file_size(monitor::UseLogPath()), 0u);
  EXPECT_TRUE(Data(api::LogRecord(Form({}))).is_null());
  EXPECT_EQ(json::Encode(Data(api::StatsLog(Form({})))),
            R"({"domain":[],"protocol":[],"port":[],"request_num":0,"counting":false})");

  // A missing use log lists as empty too.
  fs::remove(monitor::UseLogPath());
  monitor::ReloadUseLog();
  EXPECT_TRUE(Data(api::LogRecord(Form({}))).is_null());
  EXPECT_EQ(Body(api::DownloadLog(Form({}))), "null");
}

TEST_F(LogApiTest, PagesGoOnFromTheirCursorNewestLineFirst) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> form;
    std::vector<std::vector<std::int64_t>> pages;
  } cases[] = {
      {"everything", {{"limit", "2"}}, {{4, 3}, {2, 1}, {0}}},
      {"a page holds all", {{"limit", "1000"}}, {{4, 3, 2, 1, 0}}},
      {"protocol", {{"limit", "1"}, {"protocol", "socks"}}, {{4}, {3}, {}}},
      {"port", {{"limit", "5"}, {"port", "80"}}, {{4, 0}}},
      {"nothing", {{"limit", "5"}, {"address", "zzz"}}, {{}}},
  };
  for (const auto& c : cases) {
    std::string before;
    for (std::size_t i = 0; i < c.pages.size(); ++i) {
      auto form = c.form;
      form["before"] = before;
      auto data = Data(api::LogRecord(Form(form)));
      ASSERT_TRUE(data.is_object()) << c.name;
      EXPECT_EQ(Rows(data.at("list")), c.pages[i]) << c.name << " page " << i;
      EXPECT_EQ(data.at("total"), 5) << c.name;
      before = std::string(data.at("next").as_string());
      EXPECT_EQ(before.empty(), i + 1 == c.pages.size()) << c.name << " page " << i;
    }
  }
  // The cursor of a page read before the log was emptied finds nothing older.
  auto first = Data(api::LogRecord(Form({{"limit", "2"}})));
  const std::string next(first.at("next").as_string());
  ASSERT_FALSE(monitor::ClearUseLog());
  auto after = Data(api::LogRecord(Form({{"limit", "2"}, {"before", next}})));
  EXPECT_EQ(json::Encode(after), R"({"list":[],"next":"","total":0})");
}
