#include <gtest/gtest.h>

#include "inspect/capture.hpp"
#include "util/json.hpp"

using namespace vostek::inspect;

TEST(InspectCapture, CanonicalHeaderKeys) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"content-type", "Content-Type"},
      {"CONTENT-LENGTH", "Content-Length"},
      {"x-a-b", "X-A-B"},
      {"www-authenticate", "Www-Authenticate"},
      {"host", "Host"},
      {"-x", "-X"},
      {"bad name", "bad name"},  // a name that is no token stays as written
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(CanonicalHeaderKey(c.in), c.out) << c.in;
}

TEST(InspectCapture, HeaderMapPrintsSortedWithValuesSpaceSeparated) {
  HeaderMap m;
  EXPECT_EQ(FormatHeaderMap(m), "map[]");
  AddHeader(m, "user-agent", "curl/8");
  AddHeader(m, "Accept", "*/*");
  AddHeader(m, "x-multi", "a");
  AddHeader(m, "X-Multi", "b c");
  EXPECT_EQ(FormatHeaderMap(m), "map[Accept:[*/*] User-Agent:[curl/8] X-Multi:[a b c]]");
}

TEST(InspectCapture, CaptureMapKeepsOnlyJsonBodies) {
  struct Case {
    std::string body;
    std::string shown;
  } cases[] = {
      {"{\"a\":1}", "{\"a\":1}"},
      {"  [1, 2]\n", "  [1, 2]\n"},  // white space around the value is allowed
      {"42", "42"},
      {"<html></html>", ""},
      {"{\"a\":", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    RequestResponsePair p;
    p.ResponseBody = c.body;
    p.StartTime = "2024-03-05 14:07:15";
    p.EndTime = "2024-03-05 14:07:16";
    AddHeader(p.RequestHeader, "accept", "*/*");
    AddHeader(p.ResponseHeader, "content-type", "application/json");
    EXPECT_EQ(vostek::json::Encode(CaptureMap(p)),
              "{\"end_time\":\"2024-03-05 14:07:16\",\"header\":{\"request_header\":{\"Accept\":[\"*/*\"]},"
              "\"response_header\":{\"Content-Type\":[\"application/json\"]}},\"response_body\":" +
                  vostek::json::Encode(boost::json::value(c.shown)) + ",\"start_time\":\"2024-03-05 14:07:15\"}")
        << c.body;
  }
}

TEST(InspectCapture, TrafficCountsHeaderNamesAndBodyBytes) {
  RequestResponsePair p;
  AddHeader(p.RequestHeader, "A", "long value that is not counted");
  AddHeader(p.RequestHeader, "B", "1");
  AddHeader(p.RequestHeader, "B", "2");  // one name, two values: counted once
  p.RequestBody = "12345";
  AddHeader(p.ResponseHeader, "C", "x");
  p.ResponseBody = std::string(100, 'z');
  EXPECT_EQ(ExchangeTraffic(p), 2 + 5 + 1 + 100);
}

TEST(InspectCapture, HttpLogLineHasFixedFieldsInOrder) {
  HeaderMap req, res;
  AddHeader(req, "b-header", "2");
  AddHeader(req, "a-header", "<1>");
  AddHeader(res, "content-length", "3");
  std::string line = HttpLogLine("POST", "https://h/p?q=1", req, "body\xff", 201, res, "", 17, 10000, 0, 0, 0);
  EXPECT_EQ(line,
            "{\"method\":\"POST\",\"url\":\"https://h/p?q=1\","
            "\"request_header\":{\"A-Header\":[\"\\u003c1\\u003e\"],\"B-Header\":[\"2\"]},"
            "\"request_body\":\"body\\ufffd\",\"response_code\":201,"
            "\"response_header\":{\"Content-Length\":[\"3\"]},\"response_body\":\"\",\"response_time\":17,"
            "\"port\":10000,\"content_length\":0,\"start_time\":0,\"end_time\":0}");
}

TEST(InspectCapture, BodiesAreKeptUpToTheLimitAndSayWhenCut) {
  struct Case {
    std::vector<std::string> pieces;
    std::size_t limit;
    const char* kept;
    const char* shown;
  } cases[] = {
      {{}, 4, "", ""},
      {{"ab", "cd"}, 4, "abcd", "abcd"},
      {{"ab", "cde", "f"}, 4, "abcd", "abcd [cut: the first 4 of 6 bytes]"},
      {{"abcdef"}, 0, "", " [cut: the first 0 of 6 bytes]"},
  };
  for (const auto& c : cases) {
    std::string kept;
    std::uint64_t length = 0;
    for (const auto& p : c.pieces) KeepBodyPiece(kept, length, p.data(), p.size(), c.limit);
    EXPECT_EQ(kept, c.kept);
    EXPECT_EQ(ShownBody(kept, length), c.shown);
  }
}

TEST(InspectCapture, CutBodiesCountWholeAndShowNoPartialJson) {
  RequestResponsePair p;
  p.RequestBody = "12345";
  p.RequestBodyLength = 5000;
  p.ResponseBody = "{\"a\":";
  p.ResponseBodyLength = 9000;
  EXPECT_EQ(ExchangeTraffic(p), 5000 + 9000);
  auto m = CaptureMap(p);
  EXPECT_EQ(m.at("response_body").as_string(), "");
  EXPECT_EQ(m.at("response_body_cut").as_bool(), true);
  // A whole JSON body is shown, with no mark.
  p.ResponseBody = "{\"a\":1}";
  p.ResponseBodyLength = p.ResponseBody.size();
  m = CaptureMap(p);
  EXPECT_EQ(m.at("response_body").as_string(), "{\"a\":1}");
  EXPECT_FALSE(m.contains("response_body_cut"));
}

TEST(InspectCapture, HttpLogLineOfACutRequestBodySaysSo) {
  std::string line = HttpLogLine("PUT", "http://h/", {}, "abc", 200, {}, "", 1, 10000, 0, 0, 0, 70000);
  EXPECT_TRUE(line.ends_with(",\"end_time\":0,\"request_body_cut\":true,\"request_body_length\":70000}")) << line;
}

TEST(InspectCapture, RecordsShowTheSiteAndWhetherItWasOpenedFromATunnel) {
  using vostek::monitor::Protocol;
  struct Case {
    const char* url;
    Protocol protocol;
    const char* host;
  } cases[] = {
      {"https://example.test/a?b=1", Protocol::Https, "example.test:443"},
      {"https://127.0.0.1:8443/", Protocol::Https, "127.0.0.1:8443"},
      {"http://example.test/x", Protocol::Http, "example.test:80"},
      {"http://[::1]:8080/x", Protocol::Http, "[::1]:8080"},
      {"not a url", Protocol::Http, "not a url"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    RecordedSite site = RecordedSiteOf(c.url);
    EXPECT_EQ(site.protocol, c.protocol);
    EXPECT_EQ(site.host, c.host);
  }
}
