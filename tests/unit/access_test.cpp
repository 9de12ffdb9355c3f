#include <gtest/gtest.h>

#include <mutex>

#include "config/port_store.hpp"
#include "engine/access.hpp"
#include "engine/host_form.hpp"
#include "platform/network.hpp"
#include "util/text.hpp"

using namespace vostek;
using namespace std::string_literals;

namespace {

// Sets the global whitelists for one test and restores them afterwards.
struct GlobalLists {
  GlobalLists(std::string whitelists, std::string proxyWhitelists) {
    config::Ports().Change([&](config::PortState& state) {
      saved = state.document.Default.Whites;
      state.document.Default.Whites = {std::move(whitelists), std::move(proxyWhitelists)};
    });
  }
  ~GlobalLists() {
    config::Ports().Change([this](config::PortState& state) { state.document.Default.Whites = saved; });
  }
  config::DefaultWhitelists saved;
};

config::ProxyLists WithRule(const std::string& action, const std::string& type, const std::string& pattern) {
  config::ProxyLists r;
  r.Rules["r1"] = {action, type, "", text::Base64Encode(pattern), ""};
  return r;
}

}  // namespace

TEST(CheckLocalAddress, LocalAddressAgainstWhitelist) {
  struct Case {
    std::string whitelists, local;
    bool allowed;
  } cases[] = {
      {"", "10.9.9.9:8000", true},           // no list: everyone
      {"10.1.1.1", "127.0.0.1:8000", true},  // loopback is always listed
      {"10.1.1.1,10.2.2.2", "10.2.2.2:8000", true},
      {"10.1.1.1, 10.2.2.2", "10.2.2.2:8000", false},  // entries are not trimmed
      {"10.1.1.1", "10.3.3.3:8000", false},
      {"10.1.1.1", "[::1]:8000", false},               // IPv6 loopback is not 127.0.0.1
      {"10.1.1.1,::1", "[::1]:8000", true},            // an IPv6 local address is read whole
      {"10.1.1.1,[fe80::1]", "[fe80::0:1]:80", true},  // any spelling of the address
  };
  for (const auto& c : cases) {
    GlobalLists g(c.whitelists, "");
    auto v = engine::CheckLocalAddress([&] { return std::string(c.local); }, {});
    EXPECT_EQ(v.allowed, c.allowed) << c.whitelists << " / " << c.local;
    EXPECT_EQ(v.message, c.allowed ? "allow" : "Not on the whitelist proxy ip");
  }
  std::string lan = platform::GetInternalIp();
  if (!lan.empty()) {
    GlobalLists g("10.1.1.1", "");
    EXPECT_TRUE(engine::CheckLocalAddress([&] { return lan + ":1"; }, {}).allowed);
  }
}

TEST(CheckUrlRules, PatternsSubstringsAndSkippedRules) {
  struct Case {
    std::string action, type, pattern, url;
    bool allowed;
  } cases[] = {
      {"bandwidth", "URL", "secret", "http://a.test/x/secret/y", false},
      {"bandwidth", "url", "secret", "http://a.test/x", true},
      {"bandwidth", "url", "^http://b\\.test", "http://b.test/", false},
      {"bandwidth", "url", "^/only", "http://c.test/only", true},  // unanchored but ^ holds
      {"bandwidth", "url", "[", "http://d.test/[x]", false},       // invalid: plain substring
      {"bandwidth", "url", "[", "http://d.test/x", true},
      {"bandwidth", "url", "x*", "", false},  // matches the empty text
      {"bandwidth", "url", "x", "", true},
      {"Bandwidth", "url", "secret", "http://secret", true},   // Action is exact
      {"bandwidth", "host", "secret", "http://secret", true},  // only url rules
  };
  for (const auto& c : cases) {
    auto v = engine::CheckUrlRules(c.url, WithRule(c.action, c.type, c.pattern));
    EXPECT_EQ(v.allowed, c.allowed) << c.pattern << " on " << c.url;
    EXPECT_EQ(v.status, c.allowed ? "200" : "502");
    EXPECT_EQ(v.message, c.allowed ? "allow" : "Not allowed to access");
  }
  EXPECT_TRUE(engine::CheckUrlRules("anything", {}).allowed);
}

TEST(CheckUrlRules, Base64DecodedAsFarAsValid) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"c2VjcmV0", "secret"},     {"YWI=", "ab"},    {"YQ==", "a"},
      {"YWJj!ZGVm", "abc"},       {"YWJjZA", "abc"}, {"YQ==garbage", "a"},
      {"YWJj\r\nZGVm", "abcdef"}, {"", ""},          {"=", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(engine::DecodeBase64Prefix(c.in), c.out) << c.in;
  // A damaged value still refuses on its valid part.
  config::ProxyLists r;
  r.Rules["r"] = {"bandwidth", "url", "", "c2VjcmV0!!!", ""};
  EXPECT_FALSE(engine::CheckUrlRules("http://x/secret", r).allowed);
}

TEST(HostKey, OneKeyPerHost) {
  struct Case {
    std::string in, key;
  } cases[] = {
      {"a.test", "a.test"},
      {"A.TEST", "a.test"},
      {"a.test.", "a.test"},
      {"127.0.0.1", "127.0.0.1"},
      {"[::1]", "::1"},
      {"0:0::1", "::1"},
      {"::ffff:10.0.0.1", "10.0.0.1"},
      {"", ""},
      // IPv4 in the other forms a resolver reads: shortened, one number, octal, hexadecimal.
      {"127.1", "127.0.0.1"},
      {"2130706433", "127.0.0.1"},
      {"0x7f000001", "127.0.0.1"},
      {"0177.0.0.1", "127.0.0.1"},
      {"0x7F.1.", "127.0.0.1"},
      {"10.1.256", "10.1.1.0"},
      {"1.2.3.4.5", "1.2.3.4.5"},
      {"256.1", "256.1"},
      {"08.1", "08.1"},
      {"0x100000000", "0x100000000"},
      {"1.2.65536", "1.2.65536"},
      {"a.1", "a.1"},
      // Unicode names and their ASCII form are one host.
      {"bücher.test", "xn--bcher-kva.test"},
      {"BÜCHER.Test.", "xn--bcher-kva.test"},
      {"XN--BCHER-KVA.test", "xn--bcher-kva.test"},
  };
  for (const auto& c : cases) EXPECT_EQ(engine::HostKey(c.in), c.key) << c.in;
  struct Of {
    std::string address, host;
  } ofs[] = {
      {"a.test:80", "a.test"},    {"[::1]:80", "::1"},   {"::1", "::1"}, {"[::1]", "::1"},
      {"10.0.0.1:1", "10.0.0.1"}, {"A.Test.", "a.test"}, {":80", ""},
  };
  for (const auto& c : ofs) EXPECT_EQ(engine::HostOf(c.address), c.host) << c.address;
}

TEST(CheckAddressLists, ClientAndDestinationLists) {
  struct Case {
    std::string proxyWhite;
    config::BlackWhite bw;
    std::string remote, dst, message;
  } cases[] = {
      {"", {}, "10.0.0.5:3333", "a.test:443", "allow"},
      {"10.0.0.9", {}, "10.0.0.5:3333", "a.test", "Not on the proxy whitelist proxy ip"},
      {"10.0.0.9", {}, "127.0.0.1:3333", "a.test", "allow"},
      {"", {true, false, 1, 0, "10.0.0.1,10.0.0.2", "", "", ""}, "10.0.0.2:1", "a.test", "allow"},
      {"", {true, false, 1, 0, "10.0.0.1", "", "", ""}, "10.0.0.2:1", "a.test", "Not on the ip whitelist"},
      {"", {true, false, 1, 0, "", "", "", ""}, "10.0.0.2:1", "a.test", "allow"},  // empty list: no check
      {"10.0.0.2", {true, false, 2, 0, "", "10.0.0.2", "", ""}, "10.0.0.2:1", "a.test", "On the ip blacklist"},
      {"", {false, false, 2, 0, "", "10.0.0.2", "", ""}, "10.0.0.2:1", "a.test", "allow"},   // not enabled
      {"", {false, true, 0, 1, "", "", "a.test", ""}, "10.0.0.2:1", "a.test:443", "allow"},  // port dropped
      {"", {false, true, 0, 1, "", "", "a.test", ""}, "10.0.0.2:1", "b.a.test", "Not on the domain whitelist"},
      {"", {false, true, 0, 2, "", "", "", "x.test,a.test"}, "10.0.0.2:1", "a.test:80", "On the domain blacklist"},
      {"", {false, true, 0, 3, "", "", "a.test", "a.test"}, "10.0.0.2:1", "z.test", "allow"},  // unknown mode
      // Names match in any letter case and with or without the trailing dot; addresses in any
      // spelling, IPv6 with or without brackets, on either side.
      {"", {false, true, 0, 2, "", "", "", "LocalHost"}, "10.0.0.2:1", "LOCALHOST:80", "On the domain blacklist"},
      {"", {false, true, 0, 2, "", "", "", "a.test."}, "10.0.0.2:1", "A.Test:443", "On the domain blacklist"},
      {"", {false, true, 0, 2, "", "", "", "a.test"}, "10.0.0.2:1", "a.test.:443", "On the domain blacklist"},
      {"", {false, true, 0, 2, "", "", "", "::1"}, "10.0.0.2:1", "[::1]:80", "On the domain blacklist"},
      {"", {false, true, 0, 2, "", "", "", "[0:0::1]"}, "10.0.0.2:1", "::1", "On the domain blacklist"},
      {"", {false, true, 0, 1, "", "", "2001:db8::1", ""}, "10.0.0.2:1", "[2001:DB8::1]:443", "allow"},
      {"", {true, false, 2, 0, "", "::1", "", ""}, "[::1]:5000", "a.test", "On the ip blacklist"},
      {"", {true, false, 2, 0, "", "127.0.0.1", "", ""}, "[::1]:5000", "a.test", "allow"},
      {"", {true, false, 1, 0, "[::1]", "", "", ""}, "[::1]:5000", "a.test", "allow"},
      {"::1", {}, "[::1]:5000", "a.test", "allow"},
      // Several refusals: the last refusing step names the reason.
      {"10.0.0.9", {false, true, 0, 1, "", "", "a.test", ""}, "10.0.0.2:1", "z.test", "Not on the domain whitelist"},
      // A host is judged in the form the upstream reaches.
      {"", {false, true, 0, 2, "", "", "", "localhost,127.0.0.1"}, "10.0.0.2:1", "127.1:80", "On the domain blacklist"},
      {"", {false, true, 0, 2, "", "", "", "127.0.0.1"}, "10.0.0.2:1", "2130706433", "On the domain blacklist"},
      {"", {false, true, 0, 2, "", "", "", "127.0.0.1"}, "10.0.0.2:1", "0x7f000001:443", "On the domain blacklist"},
      {"", {false, true, 0, 2, "", "", "", "127.1"}, "10.0.0.2:1", "127.0.0.1:443", "On the domain blacklist"},
      {"",
       {false, true, 0, 2, "", "", "", "bücher.test"},
       "10.0.0.2:1",
       "xn--bcher-kva.test:443",
       "On the domain blacklist"},
      {"",
       {false, true, 0, 2, "", "", "", "xn--bcher-kva.test"},
       "10.0.0.2:1",
       "Bücher.test",
       "On the domain blacklist"},
      {"", {false, true, 0, 1, "", "", "bücher.test", ""}, "10.0.0.2:1", "xn--bcher-kva.test", "allow"},
      {"", {false, true, 0, 2, "", "", "", "bücher.test"}, "10.0.0.2:1", "buecher.test", "allow"},
      {"", {true, false, 2, 0, "", "127.1", "", ""}, "127.0.0.1:5000", "a.test", "On the ip blacklist"},
  };
  for (const auto& c : cases) {
    GlobalLists g("", c.proxyWhite);
    config::ProxyLists r;
    r.BlackWhite = c.bw;
    auto v = engine::CheckAddressLists(c.remote, c.dst, r);
    EXPECT_EQ(v.message, c.message) << c.remote << " -> " << c.dst;
    EXPECT_EQ(v.allowed, c.message == "allow");
  }
}

TEST(UpstreamAddress, TheFormTheUpstreamIsAskedFor) {
  struct Case {
    std::string in, out, error;
  } cases[] = {
      {"127.1:80", "127.0.0.1:80", ""},
      {"2130706433:443", "127.0.0.1:443", ""},
      {"0x7f000001", "127.0.0.1", ""},
      {"0177.0.0.1.:8080", "127.0.0.1:8080", ""},
      {"bücher.test:443", "xn--bcher-kva.test:443", ""},
      // Other names, addresses in brackets and bare IPv6 go as written.
      {"Example.TEST.:80", "Example.TEST.:80", ""},
      {"[::1]:80", "[::1]:80", ""},
      {"[0:0::1]", "[0:0::1]", ""},
      {"::1", "::1", ""},
      {"1.2.3.4.5:80", "1.2.3.4.5:80", ""},
      {"", "", ""},
      // A byte no host holds would make the upstream read another host than the one judged.
      {"localhost\0.example:80"s, "", "the target host holds the control byte 0x00, which no host name holds"},
      {"a\tb.test", "", "the target host holds the control byte 0x09, which no host name holds"},
      {"a\x7f.test:1", "", "the target host holds the control byte 0x7f, which no host name holds"},
      {"[::1\0]:80"s, "", "the target host holds the control byte 0x00, which no host name holds"},
  };
  for (const auto& c : cases) {
    std::string out;
    Error e = engine::UpstreamAddress(c.in, out);
    EXPECT_EQ(e, c.error) << c.in;
    EXPECT_EQ(out, e ? "" : c.out) << c.in;
  }
}
