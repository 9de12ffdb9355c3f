#include <gtest/gtest.h>

#include "inspect/http_head.hpp"
#include "inspect/targets.hpp"

using namespace vostek::inspect;

TEST(InspectTargets, AbsoluteTargets) {
  struct Case {
    const char* target;
    bool ok;
    const char* scheme;
    const char* host;
    int port;
    const char* path;
    const char* url;
  } cases[] = {
      {"http://example.com/a/b?x=1&y=2", true, "http", "example.com", 80, "/a/b?x=1&y=2",
       "http://example.com/a/b?x=1&y=2"},
      {"http://example.com", true, "http", "example.com", 80, "/", "http://example.com/"},
      {"HTTP://Example.com:8080/p#frag", true, "http", "Example.com", 8080, "/p", "http://Example.com:8080/p"},
      {"https://127.0.0.1:443/x", true, "https", "127.0.0.1", 443, "/x", "https://127.0.0.1/x"},
      {"http://[::1]:9000/v6", true, "http", "::1", 9000, "/v6", "http://[::1]:9000/v6"},
      {"/origin/form", false, "", "", 0, "", ""},
      {"ftp://example.com/f", false, "", "", 0, "", ""},
      {"http://example.com:0/", false, "", "", 0, "", ""},
      {"http://example.com:70000/", false, "", "", 0, "", ""},
      {"http://exa%0d%0ample.com/", false, "", "", 0, "", ""},
      {"garbage", false, "", "", 0, "", ""},
      // Text after the port or the address is no path (fuzz findings: the URL parser read
      // "host:80x/" as port 80 and path "x/").
      {"http://example.com:8080ab?=1/", false, "", "", 0, "", ""},
      {"http://example.com:8x/", false, "", "", 0, "", ""},
      {"http://example.com:80:80/", false, "", "", 0, "", ""},
      {"http://[::1]x/", false, "", "", 0, "", ""},
      {"http://example.com?q", true, "http", "example.com", 80, "/?q", "http://example.com/?q"},
  };
  for (const auto& c : cases) {
    std::string path;
    auto o = ParseAbsoluteTarget(c.target, path);
    ASSERT_EQ(o.has_value(), c.ok) << c.target;
    if (!c.ok) continue;
    EXPECT_EQ(o->scheme, c.scheme) << c.target;
    EXPECT_EQ(o->host, c.host) << c.target;
    EXPECT_EQ(o->port, c.port) << c.target;
    EXPECT_EQ(path, c.path) << c.target;
    EXPECT_EQ(o->Url(path), c.url) << c.target;
  }
}

TEST(InspectTargets, ConnectTargets) {
  struct Case {
    const char* target;
    bool ok;
    const char* host;
    int port;
    const char* authority;
  } cases[] = {
      {"example.com:443", true, "example.com", 443, "example.com"},
      {"127.0.0.1:8443", true, "127.0.0.1", 8443, "127.0.0.1:8443"},
      {"[::1]:8443", true, "::1", 8443, "[::1]:8443"},
      {"example.com", false, "", 0, ""},
      {"::1:443", false, "", 0, ""},
      {"example.com:", false, "", 0, ""},
      {"example.com:99999", false, "", 0, ""},
      {"bad host:443", false, "", 0, ""},
  };
  for (const auto& c : cases) {
    auto o = ParseConnectTarget(c.target);
    ASSERT_EQ(o.has_value(), c.ok) << c.target;
    if (!c.ok) continue;
    EXPECT_EQ(o->host, c.host);
    EXPECT_EQ(o->port, c.port);
    EXPECT_EQ(o->Authority(), c.authority);
  }
}

TEST(InspectTargets, EnvironmentProxyRoutes) {
  ProxyEnvironment env;
  env.httpProxy = "http://user:pw@proxy.test:3128";
  env.httpsProxy = "proxy2.test:8080";
  env.noProxy = "skip.test, .sub.test,10.0.0.0/8,port.test:8443";
  struct Case {
    const char* scheme;
    const char* host;
    int port;
    Route::Kind kind;
    const char* proxyHost;
  } cases[] = {
      {"http", "site.test", 80, Route::Kind::EnvProxy, "proxy.test"},
      {"https", "site.test", 443, Route::Kind::EnvProxy, "proxy2.test"},
      {"http", "localhost", 80, Route::Kind::Direct, ""},
      {"https", "127.0.0.1", 443, Route::Kind::Direct, ""},
      {"http", "skip.test", 80, Route::Kind::Direct, ""},
      {"http", "a.skip.test", 80, Route::Kind::Direct, ""},
      {"http", "sub.test", 80, Route::Kind::EnvProxy, "proxy.test"},
      {"http", "x.sub.test", 80, Route::Kind::Direct, ""},
      {"http", "10.1.2.3", 80, Route::Kind::Direct, ""},
      {"http", "11.1.2.3", 80, Route::Kind::EnvProxy, "proxy.test"},
      {"https", "port.test", 8443, Route::Kind::Direct, ""},
      {"https", "port.test", 443, Route::Kind::EnvProxy, "proxy2.test"},
  };
  for (const auto& c : cases) {
    Origin o{c.scheme, c.host, static_cast<std::uint16_t>(c.port)};
    Route r = env.RouteFor(o);
    EXPECT_EQ(r.kind, c.kind) << c.scheme << "://" << c.host << ":" << c.port;
    EXPECT_EQ(r.proxyHost, c.proxyHost) << c.host;
    EXPECT_TRUE(r.error.empty()) << r.error;
  }
  Route withLogin = env.RouteFor({"http", "site.test", 80});
  EXPECT_EQ(withLogin.proxyPort, 3128);
  EXPECT_EQ(withLogin.proxyAuthorization, "Basic dXNlcjpwdw==");

  ProxyEnvironment none;
  EXPECT_EQ(none.RouteFor({"https", "site.test", 443}).kind, Route::Kind::Direct);
  ProxyEnvironment all;
  all.httpProxy = "http://p:1";
  all.noProxy = "*";
  EXPECT_EQ(all.RouteFor({"http", "site.test", 80}).kind, Route::Kind::Direct);
  // Entries that name no site exempt none, whatever their port (a fuzz finding: ":443" was read
  // past its end, and exempted names with a trailing dot).
  ProxyEnvironment portOnly;
  portOnly.httpsProxy = "http://p:1";
  portOnly.noProxy = ":443, :, [], ,";
  for (const char* host : {"site.test", "site.test.", "192.0.2.1", "::1:2"})
    EXPECT_EQ(portOnly.RouteFor({"https", host, 443}).kind, Route::Kind::EnvProxy) << host;
  ProxyEnvironment trailing;
  trailing.httpProxy = "http://p:3128x";
  EXPECT_NE(trailing.RouteFor({"http", "site.test", 80}).error, "");
  ProxyEnvironment socks;
  socks.httpsProxy = "socks5://p:1080";
  EXPECT_NE(socks.RouteFor({"https", "site.test", 443}).error, "");
}

TEST(InspectTargets, LenientHeads) {
  EXPECT_EQ(FindHeadEnd("HTTP/1.1 200 OK\r\nA: b\r\n\r\nbody"), 25u);
  EXPECT_EQ(FindHeadEnd("HTTP/1.1 401 Unauthorized\nA: b\n\nerrorMsg: x"), 32u);
  EXPECT_EQ(FindHeadEnd("HTTP/1.1 200 OK\r\nA: b\r\n"), std::string::npos);
  EXPECT_EQ(NormalizeLineEnds("A\nB\r\nC\n\n"), "A\r\nB\r\nC\r\n\r\n");
  EXPECT_EQ(StatusOfLine("HTTP/1.1 200 Connection established\r\n"), 200);
  EXPECT_EQ(StatusOfLine("HTTP/1.0 407 Proxy Authentication Required\n"), 407);
  EXPECT_EQ(StatusOfLine("SSH-2.0-OpenSSH\r\n"), 0);
  EXPECT_EQ(StatusOfLine("HTTP/1.1 2x0 OK\r\n"), 0);
}
