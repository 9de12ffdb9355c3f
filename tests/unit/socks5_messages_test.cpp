#include <gtest/gtest.h>

#include "engine/socks5_client.hpp"
#include "engine/socks5_messages.hpp"

using namespace vostek::engine;
using vostek::Error;

namespace {
std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}
}  // namespace

TEST(Socks5Greeting, ABeginningGreetingCounts) {
  struct Case {
    std::string chunk;
    bool greeting;
  } cases[] = {
      {B({5, 1, 0}), true},
      {B({5, 1, 2}), true},  // offering only user/password still is a greeting
      {B({5, 2, 0, 2}), true},
      {B({5, 1, 0, 5, 1, 0, 1, 127, 0, 0, 1, 0, 80}), true},  // greeting and request in one packet
      {B({5}), true},                                         // the rest still on its way
      {B({5, 2, 0}), true},                                   // one method still on its way
      {B({5, 0}), false},                                     // no method at all
      {B({5, 0, 0}), false},
      {B({4, 1, 0}), false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsSocks5Greeting(c.chunk), c.greeting) << testing::PrintToString(c.chunk);
  std::string big = B({5, 254}) + std::string(254, '\0');
  EXPECT_TRUE(IsSocks5Greeting(big));
  EXPECT_FALSE(IsSocks5Greeting(B({5, 255}) + std::string(255, '\0')));
}

TEST(Socks5Greeting, TheAnswerIsAnOfferedMethod) {
  EXPECT_EQ(Socks5MethodAnswer(B({0})), B({5, 0}));
  EXPECT_EQ(Socks5MethodAnswer(B({2, 0})), B({5, 0}));
  EXPECT_EQ(Socks5MethodAnswer(B({2})), B({5, 0xff}));  // user/password only: none is acceptable
  EXPECT_EQ(Socks5MethodAnswer(B({1, 2, 0x80})), B({5, 0xff}));
}

TEST(Socks5Request, Decodes) {
  struct Case {
    std::string name, bytes, error, host, port, addr;
    int cmd;
  } cases[] = {
      {"ipv4", B({5, 1, 0, 1, 10, 0, 0, 7, 0x1F, 0x90}), "", "10.0.0.7", "8080", "10.0.0.7:8080", 1},
      {"domain", B({5, 1, 0, 3, 10}) + "abcdef.com" + B({1, 0xBB}), "", "abcdef.com", "443", "abcdef.com:443", 1},
      {"wrong length byte", B({5, 1, 0, 3, 99}) + "abcdef.com" + B({1, 0xBB}), "", "abcdef.com", "443",
       "abcdef.com:443", 1},
      {"ipv6 loopback", B({5, 1, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0x1F, 0x90}), "", "::1", "8080",
       "[::1]:8080", 1},
      {"ipv4-mapped", B({5, 1, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 1, 2, 3, 4, 0, 80}), "", "1.2.3.4", "80",
       "1.2.3.4:80", 1},
      {"ipv6 zero runs", B({5, 1, 0, 4, 0x20, 1, 0xd, 0xb8, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 80}), "",
       "2001:db8::1:0:0:1", "80", "[2001:db8::1:0:0:1]:80", 1},
      {"atyp 2", B({5, 1, 0, 2, 1, 2, 0, 81}), "", "", "81", ":81", 1},
      {"trailing bytes shift the port", B({5, 1, 0, 1, 10, 0, 0, 7, 0, 80, 0, 99}), "", "10.0.0.7", "99", "10.0.0.7:99",
       1},
      {"bind", B({5, 2, 0, 1, 1, 2, 3, 4, 0, 80}), "", "1.2.3.4", "80", "1.2.3.4:80", 2},
      {"short ipv4 reads zeros", B({5, 1, 0, 1, 9}), "", "9.0.0.0", "265", "9.0.0.0:265", 1},
      {"version", B({4, 1, 0, 1, 1, 2, 3, 4, 0, 80}), "sosck version supported", "", "", "", 1},
  };
  for (const auto& c : cases) {
    Request r;
    Error err = DecodeRequest(c.bytes, r);
    EXPECT_EQ(err, c.error) << c.name;
    if (!c.error.empty()) continue;
    EXPECT_EQ(r.dstHost, c.host) << c.name;
    EXPECT_EQ(r.dstPort, c.port) << c.name;
    EXPECT_EQ(r.dstAddr, c.addr) << c.name;
    EXPECT_EQ(r.cmd, c.cmd) << c.name;
    EXPECT_EQ(r.bytes, c.bytes) << c.name;
  }
  Request r;
  EXPECT_NE(DecodeRequest(B({5, 1, 0, 3, 0, 80}), r).Message().find("domain"), std::string::npos);  // too short
}

TEST(Socks5Reply, Bytes) {
  EXPECT_EQ(Socks5Reply(0, "0.0.0.0:0"), B({5, 0, 0, 1, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Socks5Reply(9, "0.0.0.0:0"), B({5, 9, 0, 1, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Socks5Reply(0, "[::ffff:1.2.3.4]:258"), B({5, 0, 0, 1, 1, 2, 3, 4, 1, 2}));
  EXPECT_EQ(Socks5Reply(0, "[::1]:80"), B({5, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 80}));
}

TEST(Socks5Client, Messages) {
  EXPECT_EQ(Socks5ClientGreeting(true), B({5, 2, 0, 2}));
  EXPECT_EQ(Socks5ClientGreeting(false), B({5, 1, 0}));
  std::string user = "a #%@:\xc3\xa9", pass(255, 'p');
  EXPECT_EQ(Socks5LoginMessage(user, pass), B({1, 8}) + user + B({255}) + pass);

  struct Case {
    std::string target, bytes;
    bool ok;
  } cases[] = {
      {"127.0.0.1:80", B({5, 1, 0, 1, 127, 0, 0, 1, 0, 80}), true},
      {"[::1]:443", B({5, 1, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0xBB}), true},
      {"a.test:8080", B({5, 1, 0, 3, 6}) + "a.test" + B({0x1F, 0x90}), true},
      {"", "", false},
      {":80", "", false},
      {"a.test", "", false},
      {"a.test:http", "", false},
      {"a.test:70000", "", false},
      {"::1:80", "", false},
      {std::string(256, 'a') + ":80", "", false},
  };
  for (const auto& c : cases) {
    std::string out;
    Error err = Socks5ConnectRequest(c.target, out);
    EXPECT_EQ(!err, c.ok) << c.target << " " << err;
    if (c.ok) {
      EXPECT_EQ(out, c.bytes) << c.target;
    }
  }
}

TEST(Socks5Client, LoginLimitIsChecked) {
  Socks5Dialer d;
  EXPECT_EQ(d.Setup("127.0.0.1:1080", std::string(255, 'u'), std::string(255, 'p')), "");
  std::string err = d.Setup("127.0.0.1:1080", std::string(256, 'u'), "p").Message();
  EXPECT_NE(err.find("user name"), std::string::npos) << err;
  EXPECT_NE(err.find("255"), std::string::npos) << err;
  err = d.Setup("127.0.0.1:1080", "u", std::string(300, 'p')).Message();
  EXPECT_NE(err.find("password"), std::string::npos) << err;
  EXPECT_NE(err.find("255"), std::string::npos) << err;
  EXPECT_NE(d.Setup("", "u", "p"), "");
}
