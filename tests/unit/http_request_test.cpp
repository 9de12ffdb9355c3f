#include <gtest/gtest.h>

#include "engine/http_head.hpp"
#include "engine/http_request.hpp"

using namespace vostek::engine;
using namespace std::string_literals;

TEST(ProxyRequest, Targets) {
  struct Case {
    std::string name, head, error, host, method, url;
    bool close;
  } cases[] = {
      {"connect with port", "CONNECT a.test:8443 HTTP/1.1\r\nHost: a.test:8443\r\n\r\n", "", "a.test:8443", "CONNECT",
       "", false},
      {"lower-case connect", "connect a.test HTTP/1.1\r\n\r\n", "", "a.test:443", "CONNECT", "", false},
      {"absolute url", "GET http://a.test/x?y=1 HTTP/1.1\r\n\r\n", "", "a.test:80", "GET", "http://a.test/x?y=1",
       false},
      {"secure scheme still 80", "get https://a.test/ HTTP/1.1\r\n\r\n", "", "a.test:80", "GET", "https://a.test/",
       false},
      {"url with port and login", "GET http://u:p@a.test:81/ HTTP/1.1\r\n\r\n", "", "a.test:81", "GET",
       "http://u:p@a.test:81/", false},
      {"origin form", "GET /p HTTP/1.1\r\nhOsT: b.test:8080\r\nHost: ignored\r\n\r\n", "", "b.test:8080", "GET",
       "http://b.test:8080/p", false},
      {"origin form without host", "GET /p HTTP/1.1\r\n\r\n", "", ":80", "GET", "", false},
      {"bracketed ipv6", "GET http://[::1]/ HTTP/1.1\r\n\r\n", "", "[::1]:80", "GET", "http://[::1]/", false},
      {"bracketed ipv6 with port", "CONNECT [::1]:8443 HTTP/1.1\r\n\r\n", "", "[::1]:8443", "CONNECT", "", false},
      {"bracketed ipv6 connect", "CONNECT [::1] HTTP/1.1\r\n\r\n", "", "[::1]:443", "CONNECT", "", false},
      {"method only", "GET\r\n\r\n", "", "", "", "", true},
      {"no line feed", "GET http://a.test/ HTTP/1.1", "http decoder data line err:GET http://a.test/ HTTP/1.", "", "",
       "", true},
      {"no line feed, long", std::string(60, 'A'), "http decoder data line err:" + std::string(50, 'A'), "", "", "",
       true},
      {"empty", "", "http decoder data line err:", "", "", "", true},
      {"bad escape", "GET http://a.test/%zz HTTP/1.1\r\n\r\n",
       "parse \"http://a.test/%zz\": invalid URL escape \"%zz\"", "", "GET", "http://a.test/%zz", false},
      {"bad bracket", "GET http://[::1/ HTTP/1.1\r\n\r\n", "parse \"http://[::1/\": missing ']' in host", "", "GET",
       "http://[::1/", false},
      {"bad port", "GET http://a.test:8x/ HTTP/1.1\r\n\r\n",
       "parse \"http://a.test:8x/\": invalid port \":8x\" after host", "", "GET", "http://a.test:8x/", false},
      {"colon in first segment", "GET 1.2.3.4:80 HTTP/1.1\r\n\r\n",
       "parse \"1.2.3.4:80\": first path segment in URL cannot contain colon", "", "GET", "1.2.3.4:80", false},
      // The host is dialled in the form the upstream reads it.
      {"shortened ipv4", "GET http://127.1:8080/x HTTP/1.1\r\n\r\n", "", "127.0.0.1:8080", "GET", "http://127.1:8080/x",
       false},
      {"decimal ipv4 connect", "CONNECT 2130706433:443 HTTP/1.1\r\n\r\n", "", "127.0.0.1:443", "CONNECT", "", false},
      {"hex ipv4 by Host", "GET /x HTTP/1.1\r\nHost: 0x7f000001\r\n\r\n", "", "127.0.0.1:80", "GET",
       "http://0x7f000001/x", false},
      {"escaped unicode name", "GET http://b%C3%BCcher.test/ HTTP/1.1\r\n\r\n", "", "xn--bcher-kva.test:80", "GET",
       "http://b%C3%BCcher.test/", false},
      {"escaped nul in host", "GET http://localhost%00.example/ HTTP/1.1\r\n\r\n",
       "the target host holds the control byte 0x00, which no host name holds", "", "GET",
       "http://localhost%00.example/", false},
      {"nul in connect target", "CONNECT localhost\0.example:443 HTTP/1.1\r\n\r\n"s,
       "the target host holds the control byte 0x00, which no host name holds", "", "CONNECT", "", false},
  };
  for (const auto& c : cases) {
    ProxyRequest req;
    DecodeResult r = DecodeProxyRequest(c.head, req);
    EXPECT_EQ(r.error, c.error) << c.name;
    EXPECT_EQ(r.closeConn, c.close) << c.name;
    EXPECT_EQ(req.hostPort, c.host) << c.name;
    EXPECT_EQ(req.method, c.method) << c.name;
    EXPECT_EQ(req.url, c.url) << c.name;
  }
}

TEST(ProxyRequest, AuthorityNamesTheDialledHost) {
  struct Case {
    std::string head, authority;
  } cases[] = {
      {"GET http://u:p@a.test:81/ HTTP/1.1\r\nHost: b.test\r\n\r\n", "a.test:81"},
      {"GET http://127.1/ HTTP/1.1\r\n\r\n", "127.0.0.1"},
      {"GET /p HTTP/1.1\r\nHost: [::1]:8080\r\n\r\n", "[::1]:8080"},
      {"GET /p HTTP/1.1\r\n\r\n", ""},
      {"CONNECT a.test:443 HTTP/1.1\r\n\r\n", ""},
  };
  for (const auto& c : cases) {
    ProxyRequest req;
    EXPECT_FALSE(DecodeProxyRequest(c.head, req).error) << c.head;
    EXPECT_EQ(req.authority, c.authority) << c.head;
  }
}

TEST(ProxyRequest, HeaderLookup) {
  ProxyRequest req;
  req.head = "GET / HTTP/1.1\r\nX-One:  a b \r\nx-one: second\r\nNoColon\r\n\r\nbody: x";
  EXPECT_EQ(req.Header("x-ONE"), "a b");
  EXPECT_EQ(req.Header("body"), "x");  // body bytes in the buffer are searched too
  EXPECT_EQ(req.Header("missing"), "");
}

TEST(HTTPHead, IsHTTP) {
  // Any method token followed by a space is HTTP; token characters alone may still become one.
  struct Case {
    std::string chunk;
    HttpStart start;
  } cases[] = {{"GET / HTTP/1.1", HttpStart::Yes},
               {"get /", HttpStart::Yes},
               {"Get /", HttpStart::Yes},
               {"PROPFIND /dav HTTP/1.1", HttpStart::Yes},
               {"BREW /pot HTTP/1.1", HttpStart::Yes},
               {"options *", HttpStart::Yes},
               {"G", HttpStart::Undecided},
               {"PATCH", HttpStart::Undecided},
               {"CONNECTx", HttpStart::Undecided},
               {" GET", HttpStart::No},
               {"\x05\x01\x00", HttpStart::No},
               {"\x16\x03\x01", HttpStart::No},
               {"GET\r\n", HttpStart::Yes},
               {"GET\t/", HttpStart::No},
               {"", HttpStart::No}};
  for (const auto& c : cases) {
    EXPECT_EQ(LooksLikeHttp(c.chunk), c.start) << c.chunk;
    EXPECT_EQ(IsHTTP(c.chunk), c.start == HttpStart::Yes) << c.chunk;
  }
}

TEST(HTTPHead, RequestLineRewrite) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"GET http://a.test/x/y?z=1 HTTP/1.1\r\nHost: a.test\r\n\r\n", "GET /x/y?z=1 HTTP/1.1\r\nHost: a.test\r\n\r\n"},
      {"get HTTP://a.test/x HTTP/1.1\r\n\r\n", "get /x HTTP/1.1\r\n\r\n"},
      {"POST http://a.test:81/form HTTP/1.1\r\n\r\nk=v", "POST /form HTTP/1.1\r\n\r\nk=v"},
      {"OPTIONS http://a.test/ HTTP/1.1\r\n\r\n", "OPTIONS / HTTP/1.1\r\n\r\n"},
      {"GET http://a.test HTTP/1.1\r\nAccept: */*\r\n\r\n", "GET / HTTP/1.1\r\nAccept: */*\r\n\r\n"},
      {"GET http://a.test?q=/x HTTP/1.1\r\n\r\n", "GET /?q=/x HTTP/1.1\r\n\r\n"},
      {"PUT http://a.test/x HTTP/1.1\r\n\r\n", "PUT /x HTTP/1.1\r\n\r\n"},
      {"HEAD http://a.test/x HTTP/1.1\r\n\r\n", "HEAD /x HTTP/1.1\r\n\r\n"},
      {"DELETE http://a.test:8080/x?y HTTP/1.1\r\n\r\n", "DELETE /x?y HTTP/1.1\r\n\r\n"},
      {"PROPFIND http://a.test HTTP/1.1\r\n\r\n", "PROPFIND / HTTP/1.1\r\n\r\n"},
      {"GET https://a.test/x HTTP/1.1\r\n\r\n", "GET https://a.test/x HTTP/1.1\r\n\r\n"},
      {"GET /x/http://a HTTP/1.1\r\n\r\n", "GET /x/http://a HTTP/1.1\r\n\r\n"},
      {"GET http:/", "GET http:/"},
  };
  for (const auto& c : cases) EXPECT_EQ(RewriteHead(c.in), c.out) << c.in;
  EXPECT_FALSE(ToOriginForm("POST http://a.test/x HTTP/1.1\r\n", "GET").first);
  EXPECT_TRUE(ToOriginForm("POST http://a.test/x HTTP/1.1\r\n", "POST").first);
}
