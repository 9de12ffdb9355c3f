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
