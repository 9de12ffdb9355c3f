#include <gtest/gtest.h>

#include "api/exit_address.hpp"
#include "api/ip_info_answer.hpp"

using namespace vostek::api;

TEST(IpInfoAnswer, ReadsTheAddressAndWhatElseTheAnswerHolds) {
  struct Case {
    const char* body;
    bool ok;
    const char* ip;
    const char* country;
    const char* city;
  } cases[] = {
      {R"({"ip":"203.0.113.7","country":"DE","city":"Berlin"})", true, "203.0.113.7", "DE", "Berlin"},
      {R"({"query":"198.51.100.2","country":"Japan","countryCode":"JP","city":"Tokyo"})", true, "198.51.100.2", "Japan",
       "Tokyo"},
      {R"({"ip":"2001:db8::1","country_name":"France","country":"FR"})", true, "2001:db8::1", "France", ""},
      {R"({"origin":"192.0.2.1, 10.0.0.1"})", true, "192.0.2.1", "", ""},
      {"192.0.2.55\n", true, "192.0.2.55", "", ""},
      {"  2001:db8::5  ", true, "2001:db8::5", "", ""},
      {R"({"ip":"not an address"})", false, "", "", ""},
      {R"({"ip":5})", false, "", "", ""},
      {R"({"country":"DE"})", false, "", "", ""},
      {"<html>blocked</html>", false, "", "", ""},
      {"", false, "", "", ""},
      {"192.0.2.1:80", false, "", "", ""},
  };
  for (const auto& c : cases) {
    ExitInfo info;
    std::string error;
    EXPECT_EQ(ReadIpInfoAnswer(c.body, info, error), c.ok) << c.body;
    EXPECT_EQ(info.ip, c.ip) << c.body;
    EXPECT_EQ(info.country, c.country) << c.body;
    EXPECT_EQ(info.city, c.city) << c.body;
    EXPECT_EQ(error.empty(), c.ok) << c.body;
  }
}

TEST(IpInfoAnswer, PortListsAreNumbersEachOnce) {
  struct Case {
    const char* text;
    bool ok;
    std::vector<std::int64_t> ports;
  } cases[] = {
      {"10000", true, {10000}},
      {"10000,10001, 10002", true, {10000, 10001, 10002}},
      {"10001 10000 10001", true, {10001, 10000}},
      {"", true, {}},
      {"10000,abc", false, {}},
      {"0", false, {}},
      {"65536", false, {}},
      {"-5", false, {}},
  };
  for (const auto& c : cases) {
    std::vector<std::int64_t> ports;
    EXPECT_EQ(ReadPortList(c.text, ports), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(ports, c.ports) << c.text;
    }
  }
}
