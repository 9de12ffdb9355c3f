#include <gtest/gtest.h>

#include "engine/inspection_pass.hpp"

using namespace vostek::engine;

TEST(InspectionPass, IsRandomBasicAuthorizationMadeOnce) {
  const std::string& pass = InspectionPassAuthorization();
  EXPECT_TRUE(pass.starts_with("Basic ")) << pass;
  EXPECT_GT(pass.size(), 60u);
  EXPECT_EQ(&pass, &InspectionPassAuthorization());
}

TEST(InspectionPass, OnlyTheExactPassInTheHeadCounts) {
  const std::string pass = InspectionPassAuthorization();
  struct Case {
    std::string head;
    bool carries;
  } cases[] = {
      {"GET http://a/ HTTP/1.1\r\nProxy-Authorization: " + pass + "\r\nHost: a\r\n\r\n", true},
      {"GET http://a/ HTTP/1.1\r\nproxy-authorization:" + pass + "  \r\n\r\n", true},
      {"CONNECT a:443 HTTP/1.1\nHost: a:443\nPROXY-AUTHORIZATION: " + pass + "\n\n", true},
      {"GET http://a/ HTTP/1.1\r\nProxy-Authorization: " + pass.substr(0, pass.size() - 1) + "\r\n\r\n", false},
      {"GET http://a/ HTTP/1.1\r\nProxy-Authorization: " + pass + "x\r\n\r\n", false},
      {"GET http://a/ HTTP/1.1\r\nX-Proxy-Authorization: " + pass + "\r\n\r\n", false},
      // In the body, after the head: not a field.
      {"POST http://a/ HTTP/1.1\r\nContent-Length: 60\r\n\r\nProxy-Authorization: " + pass + "\r\n", false},
      {"GET http://a/ HTTP/1.1\r\n\r\n", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(CarriesInspectionPass(c.head), c.carries) << c.head;
}

TEST(InspectionPass, LeavesOutOnlyTheClientAddressLists) {
  vostek::config::ProxyLists record;
  record.BlackWhite.IpEnable = true;
  record.BlackWhite.DomainEnable = true;
  LeaveOutClientAddressLists(record);
  EXPECT_FALSE(record.BlackWhite.IpEnable);
  EXPECT_TRUE(record.BlackWhite.DomainEnable);
}
