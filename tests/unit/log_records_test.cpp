#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "api/log_records.hpp"
#include "util/json.hpp"

using namespace vostek;
namespace bj = boost::json;

namespace {

bj::array Parse(const char* text) { return json::Parse(text)->as_array(); }

api::ResLogData Rec(std::int64_t port, std::string url, std::string host, std::string protocol) {
  api::ResLogData r;
  r.Port = port;
  r.Url = std::move(url);
  r.Host = std::move(host);
  r.UseProtocol = std::move(protocol);
  return r;
}

}  // namespace

TEST(ResLogDataConversion, FieldsByKeyWrongTypesAtZeroDamagedLinesAllZero) {
  auto list = api::ToResLogData(Parse(R"([
    {"uuid":"u1","code":200,"url":"http://a/x","host":"a","port":8080,"status":"ok","time":"5 ms",
     "peer_proxy":"-","use_protocol":"socks5","troubleshooting":"-","use_time":"2024-01-02 03:04:05 UTC",
     "bandwidth":"10 B","flows":10,"flow_string":"10 B","result":{"k":[1,2]},"create_at":1700000000,
     "detail":{"x":1},"rowIndex":2,"key":0},
    {"code":"200","port":"80","flows":1.5,"host":7,"result":"text","create_at":null,"rowIndex":1,"key":1},
    {"rowIndex":0,"key":2}
  ])"));
  ASSERT_EQ(list.size(), 3u);
  const auto& a = list[0];
  EXPECT_EQ(a.RowIndex, 2);
  EXPECT_EQ(a.Uuid, "u1");
  EXPECT_EQ(a.Code, 200);
  EXPECT_EQ(a.Port, 8080);
  EXPECT_EQ(a.UseProtocol, "socks5");
  EXPECT_EQ(a.Flows, 10);
  EXPECT_EQ(a.CreateAt, 1700000000);
  EXPECT_EQ(json::Encode(a.Result), R"({"k":[1,2]})");

  const auto& b = list[1];  // every wrong-typed value leaves its field at zero
  EXPECT_EQ(b.Code, 0);
  EXPECT_EQ(b.Port, 0);
  EXPECT_EQ(b.Flows, 0);
  EXPECT_EQ(b.Host, "");
  EXPECT_EQ(b.CreateAt, 0);
  EXPECT_EQ(json::Encode(b.Result), R"("text")");

  const auto& c = list[2];
  EXPECT_EQ(c.RowIndex, 0);
  EXPECT_EQ(c.Code, 0);
  EXPECT_TRUE(c.Result.is_null());
  // A damaged record is written with every key, in field order, and no flow_string/detail/key.
  EXPECT_EQ(json::Encode(api::ToJson(api::ResLogData(c))),
            R"({"rowIndex":0,"uuid":"","code":0,"url":"","host":"","port":0,"status":"","time":"",)"
            R"("peer_proxy":"","use_protocol":"","troubleshooting":"","use_time":"","bandwidth":"",)"
            R"("flows":0,"result":null,"create_at":0})");
}

TEST(FilterLogs, EachFilterAndItsLetterCaseRule) {
  std::vector<api::ResLogData> logs = {
      Rec(80, "http://Example.com/Login", "example.com", "http"),      // 0
      Rec(8080, "https://shop.test/cart", "shop.test", "https"),       // 1
      Rec(1080, "news.site:443", "news.site", "socks5"),               // 2
      Rec(10800, "http://video.site/watch", "Video.site", "socks5"),   // 3
      Rec(443, "http://example.com/443x", "example.com", ""),          // 4
  };
  struct Case {
    const char* name;
    std::string port, filter, cate, address, protocol;
    std::vector<size_t> expect;
  } cases[] = {
      {"nothing set", "", "", "", "", "", {0, 1, 2, 3, 4}},
      {"port is a substring of the port number", "80", "", "", "", "", {0, 1, 2, 3}},
      {"port 443 is not 80", "443", "", "", "", "", {4}},
      {"filter in any case matches the url", "", "LOGIN", "", "", "", {0}},
      {"filter also matches the port number", "", "108", "", "", "", {2, 3}},
      {"filter matching url of one and port of another", "", "443", "", "", "", {2, 4}},
      {"cate is searched in the url", "", "", "SHOP", "", "", {1}},
      {"cate ALL means no category", "", "", "ALL", "", "", {0, 1, 2, 3, 4}},
      {"address keeps its letter case", "", "", "", "video.site", "", {}},
      {"address exact case", "", "", "", "Video", "", {3}},
      {"protocol substring, case kept", "", "", "", "", "http", {0, 1}},
      {"protocol upper case matches nothing", "", "", "", "", "SOCKS5", {}},
      {"all filters together", "80", "site", "", "site", "socks", {2, 3}},
  };
  for (const auto& c : cases) {
    auto out = api::filterLogs(logs, c.port, c.filter, c.cate, c.address, c.protocol);
    std::vector<size_t> got;
    for (const auto& r : out) {
      for (size_t i = 0; i < logs.size(); ++i) if (logs[i].Url == r.Url) got.push_back(i);
    }
    EXPECT_EQ(got, c.expect) << c.name;
  }
}

TEST(FilterLogs, PortSelectionAndEmptyListIsNull) {
  struct Case {
    std::string in, out;
  } cases[] = {{"All Proxy Ports", ""}, {"ALL", ""}, {"all", ""}, {"allx", "allx"}, {"8080", "8080"}, {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(api::PortSelection(c.in), c.out) << c.in;

  EXPECT_TRUE(api::ListToJson({}).is_null());
  std::vector<api::ResLogData> one(1);
  auto v = api::ListToJson(std::move(one));
  ASSERT_TRUE(v.is_array());
  EXPECT_EQ(v.as_array().size(), 1u);
}
