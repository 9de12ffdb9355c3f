#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <set>

#include "monitor/detail_maps.hpp"
#include "util/json.hpp"

using namespace vostek;
using monitor::HeadMap;

TEST(ParseHeadMap, Heads) {
  struct Case {
    std::string name, data;
    HeadMap want;
  } cases[] = {
      {"empty", "", {}},
      {"no line feed", "GET / HTTP/1.1", {}},
      {"starts with empty line", "\r\nHost: a\r\n\r\n", {}},
      {"request with host",
       "GET /index.html HTTP/1.1\r\nHost: 10.0.0.1:8080\r\n\r\n",
       {{"Request Method", "GET"},
        {"Request Url", "/index.html"},
        {"httpVersion", "HTTP/1.1"},
        {"Host", "10.0.0.1:8080"},
        {"host", "10.0.0.1:8080"},
        {"Body", ""}}},
      {"lower-case host is one key",
       "GET / HTTP/1.1\nhost: h\n\n",
       {{"Request Method", "GET"}, {"Request Url", "/"}, {"httpVersion", "HTTP/1.1"}, {"host", "h"}, {"Body", ""}}},
      {"connect",
       "CONNECT 10.0.0.1:443 HTTP/1.1\r\n\r\n",
       {{"Request Method", "CONNECT"}, {"Request Url", "10.0.0.1:443"}, {"httpVersion", "HTTP/1.1"}, {"Body", ""}}},
      {"method alone", "GET\r\n", {{"Request Method", "GET"}, {"Request Url", ""}, {"httpVersion", ""}}},
      {"status with reason",
       "HTTP/1.1 404 Not Found\r\n\r\nbody",
       {{"httpVersion", "HTTP/1.1"},
        {"Status", "404"},
        {"Status Code", "404 Not Found"},
        {"Status-Text", "Not Found"},
        {"Body", "body"}}},
      {"status without reason",
       "HTTP/1.1 204\r\n\r\n",
       {{"httpVersion", "HTTP/1.1"}, {"Status", "204"}, {"Status Code", "204"}, {"Status-Text", ""}, {"Body", ""}}},
      {"space before colon, none after, repeated header, no empty line",
       "GET / HTTP/1.1\r\nAccept : x\r\nCookie:a=1\r\nCookie: b=2\r\nnot a header\r\nX-Last: part",
       {{"Request Method", "GET"},
        {"Request Url", "/"},
        {"httpVersion", "HTTP/1.1"},
        {"Accept ", "x"},
        {"Cookie", "b=2"},
        {"X-Last", "part"}}},
      {"body without NUL",
       std::string("POST / HTTP/1.1\r\n\r\na\0b\0", 23),
       {{"Request Method", "POST"}, {"Request Url", "/"}, {"httpVersion", "HTTP/1.1"}, {"Body", "ab"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(monitor::ParseHeadMap(c.data), c.want) << c.name;
}

namespace {
// group title -> set of row titles; checks the row keys are numbered 1..n.
std::map<std::string, std::set<std::string>> Rows(const boost::json::object& detail) {
  std::map<std::string, std::set<std::string>> out;
  const auto& headers = detail.at("headers").as_array();
  EXPECT_EQ(headers.size(), 3u);
  int id = 1;
  for (const auto& g : headers) {
    const auto& group = g.as_object();
    EXPECT_EQ(group.at("id").as_int64(), id);
    EXPECT_EQ(group.at("key").as_string(), std::to_string(id));
    auto& rows = out[std::string(group.at("title").as_string())];
    int n = 1;
    for (const auto& r : group.at("children").as_array()) {
      EXPECT_EQ(r.at("key").as_string(), std::to_string(id) + "-" + std::to_string(n++));
      rows.insert(std::string(r.at("title").as_string()));
    }
    ++id;
  }
  return out;
}
}  // namespace

TEST(DetailMap, GroupsRows) {
  auto head = monitor::ParseHeadMap("GET /index.html HTTP/1.1\r\nHost: 10.0.0.1:8080\r\nContent-Length: 0\r\n\r\n");
  head["Username"] = "u1";
  head["Password"] = "secret";
  auto detail = monitor::DetailMap(head, 42);
  EXPECT_EQ(detail.at("time").as_int64(), 42);
  EXPECT_EQ(detail.at("body").as_string(), "");
  auto rows = Rows(detail);
  EXPECT_EQ(rows["General"],
            (std::set<std::string>{"Request Method: GET", "Request Url: /index.html", "Username: u1"}));
  EXPECT_EQ(rows["Request Headers"],
            (std::set<std::string>{"Host: 10.0.0.1:8080", "host: 10.0.0.1:8080", "Content-Length: 0"}));
  EXPECT_EQ(rows["Response Headers"], (std::set<std::string>{"Content-Length: 0"}));

  auto status = Rows(monitor::DetailMap(monitor::ParseHeadMap("HTTP/1.1 404 Not Found\r\n\r\n"), 0));
  EXPECT_EQ(status["General"], (std::set<std::string>{"Status Code: 404 Not Found"}));
  EXPECT_EQ(status["Response Headers"], (std::set<std::string>{"Status: 404", "Status-Text: Not Found"}));
}

TEST(DetailMap, EmptyHeadMapSerializes) {
  auto detail = monitor::DetailMap({}, 7);
  EXPECT_EQ(json::Encode(detail), R"({"body":null,"headers":[{"id":1,"title":"General","key":"1","children":[]},)"
                                  R"({"id":2,"title":"Request Headers","key":"2","children":[]},)"
                                  R"({"id":3,"title":"Response Headers","key":"3","children":[]}],"time":7})");
}

TEST(HeadMapFold, UnfoldsToTheSameMap) {
  const std::string binaryBody("a\0b\xff", 4);
  for (const monitor::HeadMap& head :
       {monitor::HeadMap{}, monitor::HeadMap{{"Username", ""}},
        monitor::HeadMap{{"Request Url", "h.test:443"}, {"User-Agent", std::string(300, 'x')}, {"Body", binaryBody}}}) {
    EXPECT_EQ(monitor::UnfoldHeadMap(monitor::FoldHeadMap(head)), head);
  }
  // A cut fold gives the whole entries before the cut, never a made-up one.
  const std::string folded = monitor::FoldHeadMap({{"a", "1"}, {"b", "2"}});
  EXPECT_EQ(monitor::UnfoldHeadMap(std::string_view(folded).substr(0, folded.size() - 1)),
            (monitor::HeadMap{{"a", "1"}}));
}
