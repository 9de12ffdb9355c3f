#include <gtest/gtest.h>

#include "api/stats.hpp"

using namespace vostek;

namespace {

api::ResLogData Ok(std::string host, std::string protocol, std::int64_t flows, std::int64_t code = 200) {
  api::ResLogData r;
  r.Code = code;
  r.Host = std::move(host);
  r.UseProtocol = std::move(protocol);
  r.Flows = flows;
  return r;
}

std::string Rows(const std::vector<api::StatsRecord>& rows) {
  std::string s;
  for (const auto& r : rows) s += r.Title + ":" + std::to_string(r.RequestNum) + ":" + std::to_string(r.Flows) + " ";
  return s;
}

}  // namespace

TEST(StatsSums, OnlySuccessCountsHostsSortedAndCutAtSix) {
  std::vector<api::ResLogData> logs;
  for (int i = 0; i < 3; ++i) logs.push_back(Ok("three", "socks5", 10));
  logs.push_back(Ok("one", "http", 7));
  for (int i = 0; i < 2; ++i) logs.push_back(Ok("two", "", 1));
  for (int i = 0; i < 6; ++i) logs.push_back(Ok("busy", "socks5", 100));
  logs.push_back(Ok("", "https", 5));                 // empty host still has a row
  logs.push_back(Ok("refused", "socks5", 999, -1));  // not a success
  logs.push_back(Ok("captured", "https", 999, 404));

  auto sums = api::SumStats(logs);
  EXPECT_EQ(sums.requestNum, 13);
  // Fewest requests first, ties in order of first appearance; "busy" (6) is not listed.
  EXPECT_EQ(Rows(sums.domain), "one:1:7 :1:5 two:2:2 three:3:30 ");
  // Every protocol with a name; the busy host still counts here.
  EXPECT_EQ(Rows(sums.protocol), "socks5:9:630 http:1:7 https:1:5 ");
}

TEST(StatsSums, FiveListedSixthHidesTheHost) {
  std::vector<api::ResLogData> logs(5, Ok("h", "socks5", 1));
  EXPECT_EQ(Rows(api::SumStats(logs).domain), "h:5:5 ");
  logs.push_back(Ok("h", "socks5", 1));
  auto sums = api::SumStats(logs);
  EXPECT_TRUE(sums.domain.empty());
  EXPECT_EQ(sums.requestNum, 6);
  EXPECT_EQ(Rows(sums.protocol), "socks5:6:6 ");
}

TEST(StatsSums, EmptyOrOnlyRefusedGivesNothing) {
  for (const auto& logs : {std::vector<api::ResLogData>{}, std::vector<api::ResLogData>{Ok("a", "socks5", 5, -1)}}) {
    auto sums = api::SumStats(logs);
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
      {0, 0, "Byte"},
      {1024, 1024, "Byte"},
      {1025, 1, "KB"},
      {1536, 1, "KB"},
      {1048576, 1024, "KB"},
      {1048577, 1, "MB"},
      {2097151, 1, "MB"},
      {1073741824, 1024, "MB"},
      {1073741825, 1, "GB"},
      {5LL * 1073741824 + 7, 5, "GB"},
  };
  for (const auto& c : cases) {
    api::StatsRecord r{"t", c.bytes, 1, "Byte"};
    api::ApplyUnit(r);
    EXPECT_EQ(r.Flows, c.flows) << c.bytes;
    EXPECT_EQ(r.Unit, c.unit) << c.bytes;
  }
}
