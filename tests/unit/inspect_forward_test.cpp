#include <gtest/gtest.h>

#include <boost/beast/http.hpp>

#include "inspect/forward_messages.hpp"

using namespace vostek::inspect;
namespace http = boost::beast::http;

TEST(InspectForward, AnswerFramingFollowsWhatTheSiteAnnouncedAndTheClientSpeaks) {
  struct Case {
    unsigned status;
    std::optional<std::uint64_t> length;
    unsigned version;
    bool head;
    const char* contentLength;     // "" when absent
    const char* transferEncoding;  // "" when absent
    bool keepAlive;
  } cases[] = {
      {200, 12, 11, false, "12", "", true},
      {200, std::nullopt, 11, false, "", "chunked", true},
      {200, std::nullopt, 10, false, "", "", false},  // HTTP/1.0: the end of the body is the close
      {200, 12, 10, false, "12", "", true},
      {200, std::nullopt, 11, true, "99", "", true},  // HEAD: the length the body would have, as sent
      {204, std::nullopt, 11, false, "", "", true},
      {304, std::nullopt, 11, false, "", "", true},
  };
  for (const auto& c : cases) {
    http::response_header<> site;
    site.result(c.status);
    site.set(http::field::content_length, "99");
    site.set(http::field::transfer_encoding, "gzip");
    site.set(http::field::connection, "close, X-Hop");
    site.set("X-Hop", "1");
    site.set(http::field::content_type, "text/plain");
    bool keepAlive = true;
    auto out = ToClientHead(site, c.length, c.version, c.head, keepAlive);
    SCOPED_TRACE(testing::Message() << c.status << " " << c.version << " head=" << c.head);
    EXPECT_EQ(out[http::field::content_length], c.contentLength);
    EXPECT_EQ(out[http::field::transfer_encoding], c.transferEncoding);
    EXPECT_EQ(keepAlive, c.keepAlive);
    EXPECT_EQ(out["X-Hop"], "");
    EXPECT_EQ(out[http::field::content_type], "text/plain");
  }
}

TEST(InspectForward, RequestHeadForTheSiteOrThePort) {
  Origin site{"http", "example.test", 8080};
  for (bool absolute : {false, true}) {
    http::request_header<> head;
    head.method(http::verb::post);
    head.target("http://example.test:8080/p?q=1");
    head.version(10);
    head.set(http::field::host, "wrong");
    head.set(http::field::proxy_authorization, "Basic client");
    head.set(http::field::proxy_connection, "keep-alive");
    head.set(http::field::expect, "100-continue");
    head.set(http::field::accept_encoding, "gzip");
    head.set(http::field::transfer_encoding, "chunked");
    head.set(http::field::cookie, "a=1");
    ToSiteHead(head, site, "/p?q=1", absolute, absolute ? "Basic pass" : "");
    SCOPED_TRACE(absolute);
    EXPECT_EQ(head.version(), 11u);
    EXPECT_EQ(head.target(), absolute ? "http://example.test:8080/p?q=1" : "/p?q=1");
    EXPECT_EQ(head[http::field::host], "example.test:8080");
    // The client's own proxy login never goes on; the port's pass leads the fields.
    EXPECT_EQ(head[http::field::proxy_authorization], absolute ? "Basic pass" : "");
    if (absolute) {
      EXPECT_EQ(head.begin()->name(), http::field::proxy_authorization);
    }
    for (auto f : {http::field::proxy_connection, http::field::expect, http::field::accept_encoding})
      EXPECT_EQ(head.count(f), 0u);
    // The body streams behind the head in the framing the client chose.
    EXPECT_EQ(head[http::field::transfer_encoding], "chunked");
    EXPECT_EQ(head[http::field::cookie], "a=1");
  }
}

TEST(InspectForward, FieldsOfTheHopStayBehindWhereverTheyAreNamed) {
  Origin site{"http", "example.test", 80};
  http::request_header<> head;
  head.method(http::verb::post);
  head.version(11);
  head.target("http://example.test/");
  // A list field may come in several lines: each line's tokens name fields of the hop.
  head.insert(http::field::connection, "keep-alive");
  head.insert(http::field::connection, "X-Secret, content-length");
  head.insert("X-Secret", "1");
  head.insert(http::field::keep_alive, "timeout=5");
  head.insert(http::field::te, "trailers");
  head.insert(http::field::trailer, "X-Checksum");
  head.insert(http::field::upgrade, "websocket");  // without "Connection: upgrade" it asks nothing
  head.insert(http::field::content_length, "3");
  head.insert("X-Kept", "yes");
  ToSiteHead(head, site, "/", false, "");
  for (auto name : {"Connection", "X-Secret", "Keep-Alive", "TE", "Trailer", "Upgrade"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(head.count(name), 0u);
  }
  // The body's length is no field of the hop: without it the body could not be told apart.
  EXPECT_EQ(head[http::field::content_length], "3");
  EXPECT_EQ(head["X-Kept"], "yes");

  http::response_header<> answer;
  answer.result(200);
  answer.insert(http::field::connection, "keep-alive");
  answer.insert(http::field::connection, "X-Hop");
  answer.insert("X-Hop", "1");
  answer.insert(http::field::keep_alive, "timeout=5");
  answer.insert(http::field::upgrade, "h2c");
  bool keepAlive = true;
  auto out = ToClientHead(answer, 0, 11, false, keepAlive);
  for (auto name : {"X-Hop", "Keep-Alive", "Upgrade", "Connection"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(out.count(name), 0u);
  }
}

TEST(InspectForward, UpgradesAndExpectationsGoOnToTheSiteWhenTheClientCanHaveThem) {
  struct Case {
    unsigned version;
    const char* connection;
    bool upgrading;
  } cases[] = {
      {11, "Upgrade", true},
      {11, "keep-alive, upgrade", true},
      {11, "keep-alive", false},
      {10, "Upgrade", false},  // an HTTP/1.0 request's Upgrade is ignored
  };
  Origin site{"http", "example.test", 80};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.version << " " << c.connection);
    http::request_header<> head;
    head.method(http::verb::get);
    head.version(c.version);
    head.target("/chat");
    head.set(http::field::connection, c.connection);
    head.set(http::field::upgrade, "websocket");
    head.set(http::field::sec_websocket_key, "dGhlIHNhbXBsZSBub25jZQ==");
    head.set(http::field::expect, "100-continue");
    EXPECT_EQ(AsksToUpgrade(head), c.upgrading);
    EXPECT_EQ(AsksToContinue(head), c.version == 11);
    ToSiteHead(head, site, "/chat", false, "");
    EXPECT_EQ(head[http::field::upgrade], c.upgrading ? "websocket" : "");
    EXPECT_EQ(head[http::field::connection], c.upgrading ? "Upgrade" : "");
    EXPECT_EQ(head[http::field::sec_websocket_key], "dGhlIHNhbXBsZSBub25jZQ==");
    // The site decides whether the body is welcome; an HTTP/1.0 client would not wait for it.
    EXPECT_EQ(head[http::field::expect], c.version == 11 ? "100-continue" : "");
  }

  http::response_header<> site101;
  site101.version(11);
  site101.result(101);
  site101.reason("Switching Protocols");
  site101.set(http::field::connection, "upgrade, X-Hop");
  site101.set("X-Hop", "1");
  site101.set(http::field::upgrade, "websocket");
  site101.set(http::field::sec_websocket_accept, "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
  auto out = ToClientSwitchHead(site101);
  EXPECT_EQ(out.result_int(), 101u);
  EXPECT_EQ(out[http::field::upgrade], "websocket");
  EXPECT_EQ(out[http::field::connection], "Upgrade");
  EXPECT_EQ(out[http::field::sec_websocket_accept], "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
  EXPECT_EQ(out.count("X-Hop"), 0u);
  EXPECT_EQ(out.count(http::field::content_length), 0u);
  EXPECT_EQ(out.count(http::field::transfer_encoding), 0u);
}
