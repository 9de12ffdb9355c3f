#include <gtest/gtest.h>

#include "engine/http_message.hpp"

using namespace vostek::engine;
using vostek::Error;

TEST(HttpMessage, HeadEnd) {
  EXPECT_EQ(HeadEnd("GET / HTTP/1.1\r\nHost: a\r\n\r\nbody"), 27u);
  EXPECT_EQ(HeadEnd("GET / HTTP/1.1\r\nHost: a\r\n"), std::string::npos);
  EXPECT_EQ(HeadEnd(""), std::string::npos);
  // Bare LF line ends, and a mix, end a head too.
  EXPECT_EQ(HeadEnd("HTTP/1.1 200 OK\nA: b\n\nbody"), 22u);
  EXPECT_EQ(HeadEnd("HTTP/1.1 200 OK\r\nA: b\n\r\nbody"), 24u);
  EXPECT_EQ(HeadEnd("HTTP/1.1 200 OK\nA: b\n"), std::string::npos);
}

TEST(HttpMessage, BareLineFeeds) {
  EXPECT_FALSE(HasBareLineFeed("GET / HTTP/1.1\r\nHost: a\r\n\r\n"));
  EXPECT_TRUE(HasBareLineFeed("GET / HTTP/1.1\nHost: a\n\n"));
  EXPECT_TRUE(HasBareLineFeed("GET / HTTP/1.1\r\nHost: a\n\r\n"));
  EXPECT_EQ(WithCrlfLineEnds("HTTP/1.1 200 OK\nA: b\r\n\n"), "HTTP/1.1 200 OK\r\nA: b\r\n\r\n");
  ResponseFrame r;
  EXPECT_EQ(ResponseFraming(WithCrlfLineEnds("HTTP/1.1 200 OK\nContent-Length: 3\n\n"), "GET", r), "");
  EXPECT_EQ(r.framing.length, 3u);
}

TEST(HttpMessage, RequestFraming) {
  struct Case {
    std::string head;
    bool ok;
    BodyKind body;
    std::uint64_t length;
    bool keepAlive;
  } cases[] = {
      {"GET http://a/ HTTP/1.1\r\nHost: a\r\n\r\n", true, BodyKind::None, 0, true},
      {"GET / HTTP/1.0\r\nHost: a\r\n\r\n", true, BodyKind::None, 0, false},
      {"GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", true, BodyKind::None, 0, true},
      {"GET / HTTP/1.1\r\nConnection: close\r\n\r\n", true, BodyKind::None, 0, false},
      {"POST / HTTP/1.1\r\nContent-Length: 12\r\n\r\n", true, BodyKind::Length, 12, true},
      {"POST / HTTP/1.1\r\nContent-Length: 0\r\n\r\n", true, BodyKind::None, 0, true},
      {"POST / HTTP/1.1\r\nTransfer-Encoding: gzip, chunked\r\n\r\n", true, BodyKind::Chunked, 0, true},
      // Heads whose body could be read two ways, or not at all, are refused.
      {"POST / HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\n", false, BodyKind::None, 0, true},
      {"POST / HTTP/1.1\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n", false, BodyKind::None, 0, true},
      {"POST / HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\n", false, BodyKind::None, 0, true},
      {"POST / HTTP/1.1\r\nContent-Length: x\r\n\r\n", false, BodyKind::None, 0, true},
      {"GET / HTTP/1.1\r\n", false, BodyKind::None, 0, true},
  };
  for (const auto& c : cases) {
    Framing f;
    Error err = RequestFraming(c.head, f);
    EXPECT_EQ(!err, c.ok) << c.head << err;
    if (!c.ok || err) continue;
    EXPECT_EQ(f.body, c.body) << c.head;
    EXPECT_EQ(f.length, c.length) << c.head;
    EXPECT_EQ(f.keepAlive, c.keepAlive) << c.head;
  }
  Framing expect;
  ASSERT_EQ(RequestFraming("PUT / HTTP/1.1\r\nExpect: 100-Continue\r\nContent-Length: 1\r\n\r\n", expect), "");
  EXPECT_TRUE(expect.expectContinue);
  Framing up;
  ASSERT_EQ(RequestFraming("GET /ws HTTP/1.1\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n\r\n", up), "");
  EXPECT_TRUE(up.upgrade);
}

TEST(HttpMessage, ResponseFraming) {
  struct Case {
    std::string head, method;
    int status;
    BodyKind body;
    std::uint64_t length;
    bool keepAlive;
  } cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n", "GET", 200, BodyKind::Length, 5, true},
      {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n", "HEAD", 200, BodyKind::None, 0, true},
      {"HTTP/1.1 204 No Content\r\n\r\n", "GET", 204, BodyKind::None, 0, true},
      {"HTTP/1.1 304 Not Modified\r\nContent-Length: 9\r\n\r\n", "GET", 304, BodyKind::None, 0, true},
      {"HTTP/1.1 100 Continue\r\n\r\n", "POST", 100, BodyKind::None, 0, true},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", "GET", 200, BodyKind::Chunked, 0, true},
      {"HTTP/1.1 200 OK\r\n\r\n", "GET", 200, BodyKind::UntilClose, 0, false},
      {"HTTP/1.0 200 OK\r\nContent-Length: 1\r\n\r\n", "GET", 200, BodyKind::Length, 1, false},
      {"HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 0\r\n\r\n", "GET", 200, BodyKind::None, 0, false},
  };
  for (const auto& c : cases) {
    ResponseFrame r;
    ASSERT_EQ(ResponseFraming(c.head, c.method, r), "") << c.head;
    EXPECT_EQ(r.status, c.status) << c.head;
    EXPECT_EQ(r.framing.body, c.body) << c.head;
    EXPECT_EQ(r.framing.length, c.length) << c.head;
    EXPECT_EQ(r.framing.keepAlive, c.keepAlive) << c.head;
  }
  ResponseFrame r;
  EXPECT_NE(ResponseFraming("garbage\r\n\r\n", "GET", r), "");
}

TEST(HttpMessage, HeadForTargetDropsTheProxyLogin) {
  EXPECT_EQ(HeadForTarget("GET http://a.test/x HTTP/1.1\r\nHost: a.test\r\nProxy-Authorization: Basic eDp5\r\n"
                          "proxy-authorization: again\r\nAccept: */*\r\n\r\n"),
            "GET /x HTTP/1.1\r\nHost: a.test\r\nAccept: */*\r\n\r\n");
  EXPECT_EQ(HeadForTarget("PUT http://a.test/x HTTP/1.1\r\nHost: a.test\r\n\r\n"),
            "PUT /x HTTP/1.1\r\nHost: a.test\r\n\r\n");
}

TEST(HttpMessage, HopByHopFieldsStayOnTheirConnection) {
  struct Case {
    std::string in;
    bool upgrade;
    std::string out;
  } cases[] = {
      {"GET http://a.test/ HTTP/1.1\r\nHost: a.test\r\nConnection: keep-alive, X-Secret\r\nKeep-Alive: 5\r\n"
       "X-Secret: s\r\nProxy-Connection: keep-alive\r\nTE: trailers\r\nTrailer: T\r\nUpgrade: h2c\r\n"
       "Accept: */*\r\n\r\n",
       false, "GET / HTTP/1.1\r\nHost: a.test\r\nAccept: */*\r\n\r\n"},
      // Field names in any letter case, the Connection field's options too.
      {"GET / HTTP/1.1\r\nhost: a\r\nconnection: x-a\r\nCONNECTION: X-B\r\nX-A: 1\r\nx-b: 2\r\nX-C: 3\r\n\r\n", false,
       "GET / HTTP/1.1\r\nhost: a\r\nX-C: 3\r\n\r\n"},
      // An upgrade keeps Upgrade and says so in its own Connection field.
      {"GET http://a.test/ws HTTP/1.1\r\nHost: a.test\r\nConnection: keep-alive, Upgrade\r\nUpgrade: websocket\r\n"
       "\r\n",
       true, "GET /ws HTTP/1.1\r\nHost: a.test\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(HeadForTarget(c.in, c.upgrade), c.out) << c.in;
  EXPECT_EQ(HeadForClient("HTTP/1.1 200 OK\r\nConnection: keep-alive, X-Hop\r\nX-Hop: 1\r\nKeep-Alive: timeout=2\r\n"
                          "Content-Length: 0\r\n\r\n",
                          false, false),
            "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
  EXPECT_EQ(HeadForClient("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", false, true),
            "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(HeadForClient("HTTP/1.1 101 Switching Protocols\r\nConnection: upgrade\r\nUpgrade: websocket\r\n\r\n", true,
                          false),
            "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n");
}

TEST(HttpMessage, TheTargetsHostReplacesTheReceivedOne) {
  struct Case {
    std::string head, authority, out;
  } cases[] = {
      {"GET / HTTP/1.1\r\nHost: blocked.test\r\nAccept: */*\r\n\r\n", "127.0.0.1:81",
       "GET / HTTP/1.1\r\nHost: 127.0.0.1:81\r\nAccept: */*\r\n\r\n"},
      // Every received Host goes, in any letter case; a request without one gets one.
      {"GET / HTTP/1.1\r\nAccept: */*\r\nhOST: x\r\nHost:y\r\n\r\n", "a.test",
       "GET / HTTP/1.1\r\nHost: a.test\r\nAccept: */*\r\n\r\n"},
      {"GET / HTTP/1.0\r\n\r\n", "a.test", "GET / HTTP/1.0\r\nHost: a.test\r\n\r\n"},
      // A field whose name only begins with Host stays.
      {"GET / HTTP/1.1\r\nHost-Name: x\r\n\r\n", "a.test", "GET / HTTP/1.1\r\nHost: a.test\r\nHost-Name: x\r\n\r\n"},
      {"GET / HTTP/1.1\r\nHost: kept\r\n\r\n", "", "GET / HTTP/1.1\r\nHost: kept\r\n\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(WithTargetHost(c.head, c.authority), c.out) << c.head;
}

TEST(ChunkedScanner, FindsTheEndWhateverThePieces) {
  const std::string body = "5;ext=1\r\nhello\r\n1A\r\nabcdefghijklmnopqrstuvwxyz\r\n0\r\nTrailer: x\r\n\r\n";
  const std::string after = "GET /next HTTP/1.1\r\n\r\n";
  for (std::size_t piece = 1; piece <= body.size() + after.size(); ++piece) {
    ChunkedScanner scanner;
    std::string all = body + after;
    std::size_t taken = 0;
    for (std::size_t at = 0; at < all.size() && !scanner.Done(); at += piece) {
      std::string_view part = std::string_view(all).substr(at, piece);
      std::size_t n = scanner.Feed(part);
      taken += n;
      if (n < part.size()) break;
    }
    EXPECT_TRUE(scanner.Done()) << piece;
    EXPECT_EQ(taken, body.size()) << piece;
  }
  struct Bad {
    std::string bytes;
  } bad[] = {{"x\r\n"}, {"5\r\nhelloXX"}, {"1234567890abcdef0\r\n"}};
  for (const auto& b : bad) {
    ChunkedScanner scanner;
    scanner.Feed(b.bytes);
    EXPECT_TRUE(scanner.Failed()) << b.bytes;
  }
  // Leading zeros are part of a size, however many.
  for (std::string sizes : {"0005\r\nhello\r\n000\r\n\r\n", "00000000000000000005\r\nhello\r\n0\r\n\r\n"}) {
    ChunkedScanner scanner;
    EXPECT_EQ(scanner.Feed(sizes), sizes.size()) << sizes;
    EXPECT_TRUE(scanner.Done()) << sizes;
  }
  ChunkedScanner bare;
  EXPECT_EQ(bare.Feed("0\r\n\r\nrest"), 5u);
  EXPECT_TRUE(bare.Done());
  ChunkedScanner data;
  data.Feed("10\r\nabc");
  EXPECT_EQ(data.DataDue(), 13u);
}
