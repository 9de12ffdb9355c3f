#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "api/stats.hpp"
#include "util/json.hpp"

using namespace vostek;

namespace {

std::string Ok(std::string host, std::string protocol, std::int64_t flows, std::int64_t code = 200) {
  boost::json::object o{{"code", code}, {"host", host}, {"use_protocol", protocol}, {"flows", flows}};
  return json::Encode(o);
}

// The use log of the given lines, newest first.
monitor::UseLogSnapshot Log(const std::vector<std::string>& newestFirst) {
  std::string text;
  for (auto it = newestFirst.rbegin(); it != newestFirst.rend(); ++it) text += *it + "\n";
  return monitor::UseLogSnapshot::FromText(text);
}

std::string Rows(const std::vector<api::StatsRecord>& rows) {
  std::string s;
  for (const auto& r : rows) s += r.Title + ":" + std::to_string(r.RequestNum) + ":" + std::to_string(r.Flows) + " ";
  return s;
}

}  // namespace

TEST(StatsSums, OnlySuccessCountsEveryHostBusiestFirst) {
  std::vector<std::string> logs;
  for (int i = 0; i < 3; ++i) logs.push_back(Ok("three", "socks5", 10));
  logs.push_back(Ok("one", "http", 7));
  for (int i = 0; i < 2; ++i) logs.push_back(Ok("two", "", 1));
  for (int i = 0; i < 7; ++i) logs.push_back(Ok("busy", "socks5", 100));
  logs.push_back(Ok("", "https", 5));                // empty host still has a row
  logs.push_back(Ok("refused", "socks5", 999, -1));  // not a success
  logs.push_back(Ok("captured", "https", 999, 404));
  logs.push_back(Ok("esc<aped>&", "socks5", 1));  // titles are the texts as written
  logs.push_back(Ok("small", "socks5", 1));
  logs.push_back("damaged");

  auto sums = api::SumStats(Log(logs));
  EXPECT_EQ(sums.requestNum, 16);
  // Most requests first, then most traffic; rows equal in both in order of first appearance.
  EXPECT_EQ(Rows(sums.domain), "busy:7:700 three:3:30 two:2:2 one:1:7 :1:5 esc<aped>&:1:1 small:1:1 ");
  EXPECT_EQ(Rows(sums.protocol), "socks5:12:732 http:1:7 https:1:5 ");
}

TEST(StatsSums, EachPortHasItsRowInPortOrderWithExactBytes) {
  auto onPort = [](std::int64_t port, std::int64_t flows, std::int64_t code = 200) {
    boost::json::object o{{"code", code}, {"port", port}, {"host", "h"}, {"use_protocol", "socks5"}, {"flows", flows}};
    return json::Encode(o);
  };
  // Ports sort by number, not by text (9999 before 10000); a refusal counts for no port.
  std::vector<std::string> logs = {onPort(10000, 2844), onPort(9999, 5), onPort(10000, 1), onPort(10001, 7, -1)};
  auto sums = api::SumStats(Log(logs));
  EXPECT_EQ(Rows(sums.port), "9999:1:5 10000:2:2845 ");
  EXPECT_EQ(sums.port.back().Bytes, 2845);
  api::ApplyUnit(sums.port.back());
  EXPECT_EQ(sums.port.back().Flows, 2);  // the rounded figure of older pages
  EXPECT_EQ(sums.port.back().Bytes, 2845);
}

TEST(StatsSums, InspectionUrlsCountForTheirHost) {
  std::vector<std::string> logs = {
      Ok("https://shop.example/cart?x=1", "http", 10),  Ok("https://shop.example:443/", "http", 20),
      Ok("HTTPS://user:pw@shop.example/a", "http", 30), Ok("shop.example:443", "socks5", 40),
      Ok("https://[::1]:8443/v6", "http", 1),           Ok("news.example:443", "socks5", 2)};
  EXPECT_EQ(Rows(api::SumStats(Log(logs)).domain), "shop.example:443:4:100 news.example:443:1:2 [::1]:8443:1:1 ");
  struct Case {
    const char* host;
    const char* expect;
  } cases[] = {{"https://a.example", "a.example:443"},
               {"http://a.example/x#f", "a.example:80"},
               {"http://a.example:81?q", "a.example:81"},
               {"http://[::1]/", "[::1]:80"},
               {"ws://a.example/", "a.example"},
               {"a.example:443", "a.example:443"},
               {"", ""},
               {"https://", ""},
               {"http://[fe80::1", "[fe80::1"}};
  std::string scratch;
  for (const auto& c : cases) EXPECT_EQ(api::StatsHostOf(c.host, scratch), c.expect) << c.host;
}

TEST(StatsSums, EmptyOrOnlyRefusedGivesNothing) {
  for (const auto& logs : {std::vector<std::string>{}, std::vector<std::string>{Ok("a", "socks5", 5, -1)}}) {
    auto sums = api::SumStats(Log(logs));
    EXPECT_EQ(sums.requestNum, 0);
    EXPECT_TRUE(sums.domain.empty());
    EXPECT_TRUE(sums.protocol.empty());
  }
}

TEST(StatsUnits, WholeNumberDivisionAtEachBoundary) {
  struct Case {
    std::int64_t bytes, flows;
    const char* unit;
  } cases[] = {
      {0, 0, "Byte"},        {1024, 1024, "Byte"},
      {1025, 1, "KB"},       {1536, 1, "KB"},
      {1048576, 1024, "KB"}, {1048577, 1, "MB"},
      {2097151, 1, "MB"},    {1073741824, 1024, "MB"},
      {1073741825, 1, "GB"}, {5LL * 1073741824 + 7, 5, "GB"},
  };
  for (const auto& c : cases) {
    api::StatsRecord r{"t", c.bytes, 1, "Byte"};
    api::ApplyUnit(r);
    EXPECT_EQ(r.Flows, c.flows) << c.bytes;
    EXPECT_EQ(r.Unit, c.unit) << c.bytes;
  }
}
