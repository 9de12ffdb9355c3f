#include <gtest/gtest.h>

#include <algorithm>
#include <boost/json.hpp>

#include "api/log_records.hpp"
#include "monitor/usage_record.hpp"
#include "monitor/uselog_index.hpp"
#include "util/json.hpp"

using namespace vostek;
namespace bj = boost::json;

namespace {

// A snapshot of JSON lines given newest first, as the log is read back.
monitor::UseLogSnapshot NewestFirst(std::vector<std::string> lines) {
  std::string text;
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) text += *it + "\n";
  return monitor::UseLogSnapshot::FromText(text);
}

std::string Rec(std::int64_t port, const std::string& url, const std::string& host, const std::string& protocol) {
  bj::object o{{"port", port}, {"url", url}, {"host", host}, {"use_protocol", protocol}};
  return json::Encode(o);
}

std::string List(const monitor::UseLogSnapshot& logs, const std::vector<std::size_t>& rows) {
  std::string out;
  api::AppendRecordList(out, logs, rows);
  return out;
}

}  // namespace

TEST(LogRecordFields, FieldsByKeyWrongTypesAtZeroDamagedLinesAllZero) {
  auto logs = monitor::UseLogSnapshot::FromText(
      R"({"uuid":"u1","code":200,"url":"http://a/x?p=1&q=<2>","host":"a","port":8080,"status":"ok",)"
      R"("time":"5 ms","peer_proxy":"-","use_protocol":"socks5","troubleshooting":"-",)"
      R"("use_time":"2024-01-02 03:04:05 UTC","bandwidth":"10 B","flows":10,"flow_string":"10 B",)"
      R"("result":{"k":[1,{"z":1,"a":2}],"b":"\u2028"},"create_at":1700000000,"detail":{"x":1},"key":7})"
      "\n"
      R"({"code":"200","port":"80","flows":1.5,"host":7,"result":"text","create_at":1e3,"url":null})"
      "\n"
      "not json\n");
  ASSERT_EQ(logs.size(), 3u);
  std::string all = List(logs, {0, 1, 2});
  auto parsed = json::Parse(all);
  ASSERT_TRUE(parsed && parsed->is_array()) << all;
  // Written as the encoder writes the same records: escapes, nested maps in key order.
  EXPECT_EQ(json::Encode(*parsed), all);

  const auto& a = parsed->as_array()[0].as_object();
  std::vector<std::string> keys;
  for (const auto& kv : a) keys.emplace_back(kv.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"rowIndex", "uuid", "code", "url", "host", "port", "status", "time",
                                            "peer_proxy", "use_protocol", "troubleshooting", "use_time", "bandwidth",
                                            "flows", "result", "create_at"}));
  EXPECT_EQ(a.at("url"), "http://a/x?p=1&q=<2>");
  EXPECT_EQ(a.at("port"), 8080);
  EXPECT_EQ(a.at("create_at"), 1700000000);
  EXPECT_NE(all.find(R"("url":"http://a/x?p=1\u0026q=\u003c2\u003e")"), std::string::npos) << all;
  EXPECT_NE(all.find(R"("result":{"b":"\u2028","k":[1,{"a":2,"z":1}]},)"), std::string::npos) << all;

  // Every wrong-typed value leaves its field at zero; a whole number in another form still counts.
  EXPECT_EQ(List(logs, {1}), R"([{"rowIndex":1,"uuid":"","code":0,"url":"","host":"","port":0,"status":"","time":"",)"
                             R"("peer_proxy":"","use_protocol":"","troubleshooting":"","use_time":"","bandwidth":"",)"
                             R"("flows":0,"result":"text","create_at":1000}])");
  // A damaged line is a record of zeros with every key, and no flow_string, detail or key.
  EXPECT_EQ(List(logs, {2}), R"([{"rowIndex":2,"uuid":"","code":0,"url":"","host":"","port":0,"status":"","time":"",)"
                             R"("peer_proxy":"","use_protocol":"","troubleshooting":"","use_time":"","bandwidth":"",)"
                             R"("flows":0,"result":null,"create_at":0}])");

  // The download form is the encoder's indented text of the same list.
  std::string indented = api::RecordListIndented(logs, {2, 0, 1});
  auto back = json::Parse(indented);
  ASSERT_TRUE(back) << indented;
  EXPECT_EQ(json::EncodeIndented(*back), indented);
  EXPECT_EQ(json::Encode(*back), List(logs, {2, 0, 1}));

  EXPECT_EQ(List(logs, {}), "null");
  EXPECT_EQ(api::RecordListIndented(logs, {}), "null");
}

TEST(FilterLogRows, EachFilterAndItsLetterCaseRule) {
  auto logs = NewestFirst({
      Rec(80, "http://Example.com/Login?a=1&b=2", "example.com", "http"),  // 0
      Rec(8080, "https://shop.test/cart", "shop.test", "https"),           // 1
      Rec(1080, "news.site:443", "news.site", "socks5"),                   // 2
      Rec(10800, "http://video.site/watch", "Video<site>", "socks5"),      // 3
      Rec(443, "http://example.com/443x", "example.com", ""),              // 4
  });
  struct Case {
    const char* name;
    std::string port, filter, cate, address, protocol;
    std::vector<size_t> expect;
  } cases[] = {
      {"nothing set", "", "", "", "", "", {0, 1, 2, 3, 4}},
      {"port is a substring of the port number", "80", "", "", "", "", {0, 1, 2, 3}},
      {"port 443 is not 80", "443", "", "", "", "", {4}},
      {"filter in any case matches the url", "", "LOGIN", "", "", "", {0}},
      {"filter matches the url as written, not as stored", "", "1&B=", "", "", "", {0}},
      {"filter also matches the port number", "", "108", "", "", "", {2, 3}},
      {"filter matching url of one and port of another", "", "443", "", "", "", {2, 4}},
      {"cate is searched in the url", "", "", "SHOP", "", "", {1}},
      {"cate ALL means no category", "", "", "ALL", "", "", {0, 1, 2, 3, 4}},
      {"address keeps its letter case", "", "", "", "video", "", {}},
      {"address exact case, as written", "", "", "", "Video<", "", {3}},
      {"protocol substring, case kept", "", "", "", "", "http", {0, 1}},
      {"protocol upper case matches nothing", "", "", "", "", "SOCKS5", {}},
      {"all filters together", "80", "site", "", "site", "socks", {2, 3}},
  };
  for (const auto& c : cases) {
    auto rows = api::FilterLogRows(logs, c.port, c.filter, c.cate, c.address, c.protocol);
    EXPECT_TRUE(std::is_sorted(rows.rbegin(), rows.rend())) << c.name << ": newest line first";
    std::vector<size_t> got;
    for (size_t row : rows) got.push_back(logs.size() - 1 - row);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, c.expect) << c.name;
  }
}

TEST(FilterLogRows, PortSelection) {
  struct Case {
    std::string in, out;
  } cases[] = {{"All Proxy Ports", ""}, {"ALL", ""}, {"all", ""}, {"allx", "allx"}, {"8080", "8080"}, {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(api::PortSelection(c.in), c.out) << c.in;
}

// The listing reads most lines without decoding them whole: the record it writes must be the one
// written from the decoded line, and a line it cannot read that way must be left to the decoder.
TEST(ListedLine, WritesWhatTheDecodedLineWrites) {
  struct Case {
    std::string line;
    bool read;  // read without decoding
  };
  const std::vector<Case> cases = {
      {R"({"uuid":"a","code":200,"port":5,"create_at":100,"result":{"b":1,"a":{"d":2,"c":3}},"host":"h:1"})", true},
      {R"({"uuid":"eé\n","url":"http://h/\"q\"","rowIndex":9,"key":3,"flows":-7,"create_at":1})", true},
      {R"({"uuid":"types","host":5,"url":null,"status":[],"result":"x","code":"200","port":true})", true},
      {R"({"code":200})", true},
      {R"({"uuid":"\u00e9"})", false},
      {R"({ "uuid" : "spaced", "code": 200 })", false},
      {R"({"uuid":"dup","code":200,"code":-1})", false},
      {R"({"uuid":"frac","code":1.0,"flows":2e3})", false},
      {R"({"uuid":"nested","result":{"a":1,"a":2}})", false},
      {R"({"port":99999999999999999999})", false},
      {"not json", false},
  };
  api::ListedLine listed;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    ASSERT_EQ(listed.Read(c.line), c.read);
    if (!c.read) continue;
    auto decoded = monitor::UseLogSnapshot::FromText(c.line + "\n");
    std::string want, got;
    api::AppendListedRecord(want, decoded.at(0), 4, false);
    listed.Append(got, 4);
    EXPECT_EQ(got, want);
    EXPECT_EQ(listed.CreateAt(), decoded.at(0).CreateAt());
  }
}

// A line the index marked as a stored record is listed by copying two stretches of it: the record
// must be the one that reading the line writes, the mark must be given only where that holds, and
// a line that is no longer what the index described must be read instead.
TEST(ListedLine, MarkedStoredRecordsListAsReadingThemLists) {
  auto stored = [](std::string url, boost::json::value result, boost::json::object detail = {}) {
    return monitor::StoredRecordJson({.code = 200,
                                      .port = 8001,
                                      .host = "h\xc3\xa9<.test:443",
                                      .url = std::move(url),
                                      .result = std::move(result),
                                      .flows = 1500,
                                      .detail = std::move(detail)});
  };
  const boost::json::object lookalikes{{"a", R"(,"detail":{},"result":)"}, {"b", boost::json::object{{"detail", 1}}}};
  const struct {
    std::string line;
    bool marked;
  } cases[] = {
      {stored("http://h/a", boost::json::object{{"b", 1}, {"a", "x\\"}}), true},
      {stored(R"(http://h/,"flow_string":"q\)", lookalikes, lookalikes), true},
      {stored("u", boost::json::object{{"k", boost::json::object{{"a", "}"}, {"b", R"(\")"}}}}), true},
      {stored("u", "text"), true},
      {stored("u", boost::json::object{{"k", boost::json::object{{"b", 1}, {"a", 2}}}}), false},  // unsorted within
      {R"({"code":200,"uuid":"swapped"})", false},
      {R"({"uuid":"a","code":200})", false},  // not every member of a stored record
  };
  api::ListedLine read;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const std::size_t tail = monitor::DecodeLine(c.line).detailTail;
    ASSERT_EQ(tail > 0, c.marked);
    if (!c.marked) continue;
    ASSERT_TRUE(read.Read(c.line));
    std::string want, copied;
    read.Append(want, 3);
    ASSERT_TRUE(api::AppendStoredLineListed(copied, c.line, tail, 3));
    EXPECT_EQ(copied, want);
    // Changed since it was indexed: longer, shorter, or another line.
    std::string scratch;
    EXPECT_FALSE(api::AppendStoredLineListed(scratch, c.line + " ", tail, 3));
    EXPECT_FALSE(api::AppendStoredLineListed(scratch, c.line.substr(1), tail, 3));
    EXPECT_FALSE(api::AppendStoredLineListed(scratch, R"({"uuid":"a"})", tail, 3));
  }
}
