// Addresses are read in their plain form only, whatever the system's own parser would also take.
#include <gtest/gtest.h>

#include "util/ip_text.hpp"

using namespace vostek;

TEST(IpText, OnlyThePlainFormIsAnAddress) {
  struct Case {
    const char* text;
    bool v4, v6;
  } cases[] = {
      {"192.0.2.1", true, false},         {"0.0.0.0", true, false},     {"255.255.255.255", true, false},
      {"192.0.2.1:80", false, false},     {"192.0.2", false, false},    {"192.0.2.1.", false, false},
      {"01.2.3.4", false, false},         {"0x7f.0.0.1", false, false}, {"256.0.0.1", false, false},
      {" 192.0.2.1", false, false},       {"", false, false},           {"2001:db8::1", false, true},
      {"::ffff:192.0.2.1", false, true},  {"::", false, true},          {"[2001:db8::1]", false, false},
      {"[2001:db8::1]:80", false, false}, {"fe80::1%1", false, false},  {"2001:db8::g", false, false},
  };
  for (const auto& c : cases) {
    unsigned char v4[4], v6[16];
    EXPECT_EQ(ParseIpv4(c.text, v4), c.v4) << c.text;
    EXPECT_EQ(ParseIpv6(c.text, v6), c.v6) << c.text;
  }
  unsigned char v4[4];
  ASSERT_TRUE(ParseIpv4("192.0.2.10", v4));
  EXPECT_EQ(v4[0], 192);
  EXPECT_EQ(v4[3], 10);
}
