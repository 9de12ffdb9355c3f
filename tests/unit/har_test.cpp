#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "inspect/content_decoding.hpp"
#include "inspect/exchange_store.hpp"
#include "inspect/har.hpp"
#include "monitor/usage_record.hpp"
#include "util/json.hpp"
#include "util/text.hpp"
#include "test_env.hpp"

using namespace vostek;
using namespace vostek::inspect;
namespace fs = std::filesystem;
namespace bj = boost::json;

namespace {

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

StoredExchange Exchange(std::string id, std::int64_t port, std::int64_t startedMs, std::string responseBody = "ok",
                        std::uint64_t responseLength = 0) {
  StoredExchange e;
  e.Id = std::move(id);
  RequestResponsePair& p = e.Pair;
  p.Method = "POST";
  p.URL = "https://example.test/path?a=1&b=x%20y&c&d=%E2%82%AC#frag";
  AddHeader(p.RequestHeader, "cookie", "s=1; t=two");
  AddHeader(p.RequestHeader, "content-type", "application/octet-stream");
  p.RequestBody = std::string("\x00\xff\x01", 3);
  p.RequestBodyLength = 3;
  AddHeader(p.ResponseHeader, "content-type", "text/plain");
  AddHeader(p.ResponseHeader, "set-cookie", "id=9; Path=/; HttpOnly");
  p.ResponseBody = std::move(responseBody);
  p.ResponseBodyLength = std::max<std::uint64_t>(responseLength, p.ResponseBody.size());
  p.StatusCode = 201;
  p.StatusText = "Created";
  p.Port = port;
  p.StartedUnixMs = startedMs;
  p.BlockedMs = 1;
  p.ConnectMs = -1;
  p.SendMs = 2;
  p.WaitMs = 30;
  p.ReceiveMs = 4;
  return e;
}

TEST(Har, Utf8Validity) {
  struct Case {
    std::string bytes;
    bool valid;
  } cases[] = {
      {"", true},
      {"plain", true},
      {"\xe2\x82\xac euro", true},
      {"\xf0\x9f\x98\x80", true},
      {std::string("a\0b", 3), true},
      {"\xff", false},
      {"\xc0\xaf", false},          // overlong '/'
      {"\xed\xa0\x80", false},      // a surrogate
      {"\xe2\x82", false},          // cut short
      {"\xf4\x90\x80\x80", false},  // past U+10FFFF
      {"\x80", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << text::Base64Encode(c.bytes);
}

TEST(Har, BodiesAreTextWhenUtf8AndBase64Otherwise) {
  struct Case {
    std::string kept;
    bool cut;
    std::string text;
    bool base64;
  } cases[] = {
      {"hello", false, "hello", false},
      {"\x89PNG\r\n", false, text::Base64Encode("\x89PNG\r\n"), true},
      // A cut that split the euro sign leaves the character out of the text.
      {"ab\xe2\x82", true, "ab", false},
      {"ab\xe2", true, "ab", false},
      // Not cut: the same bytes are invalid and go as Base64.
      {"ab\xe2\x82", false, text::Base64Encode("ab\xe2\x82"), true},
  };
  for (const auto& c : cases) {
    HarBody b = HarBodyOf(c.kept, c.cut);
    EXPECT_EQ(b.text, c.text) << c.text;
    EXPECT_EQ(b.base64, c.base64) << c.text;
  }
}

TEST(Har, TimesAndQueryStrings) {
  EXPECT_EQ(HarTime(0), "1970-01-01T00:00:00.000Z");
  EXPECT_EQ(HarTime(1709644035123), "2024-03-05T13:07:15.123Z");
  auto q = HarQueryString("http://h/p?a=1&b=x%20y+z&c&&d=%E2%82%AC&bad=%zz#x=1");
  EXPECT_EQ(json::Encode(q), R"([{"name":"a","value":"1"},{"name":"b","value":"x y z"},{"name":"c","value":""},)"
                             R"({"name":"d","value":"€"},{"name":"bad","value":"%zz"}])");
  EXPECT_TRUE(HarQueryString("http://h/p").empty());
}

TEST(Har, EntryHoldsWhatHar12Requires) {
  bj::object e = HarEntry(Exchange("id-1", 10000, 1709644035123, std::string(10, 'x'), 5000));
  EXPECT_EQ(e.at("startedDateTime"), "2024-03-05T13:07:15.123Z");
  EXPECT_EQ(e.at("time"), 1 + 2 + 30 + 4);
  EXPECT_EQ(e.at("_id"), "id-1");
  EXPECT_EQ(e.at("_port"), 10000);
  const auto& req = e.at("request").as_object();
  EXPECT_EQ(req.at("method"), "POST");
  EXPECT_EQ(req.at("httpVersion"), "HTTP/1.1");
  EXPECT_EQ(json::Encode(req.at("cookies")), R"([{"name":"s","value":"1"},{"name":"t","value":"two"}])");
  EXPECT_EQ(req.at("queryString").as_array().size(), 4u);
  EXPECT_EQ(req.at("headersSize"), -1);
  EXPECT_EQ(req.at("bodySize"), 3);
  const auto& post = req.at("postData").as_object();
  EXPECT_EQ(post.at("mimeType"), "application/octet-stream");
  EXPECT_EQ(post.at("encoding"), "base64");
  std::string decoded;
  ASSERT_TRUE(text::Base64Decode(std::string(post.at("text").as_string()), decoded));
  EXPECT_EQ(decoded, std::string("\x00\xff\x01", 3));

  const auto& res = e.at("response").as_object();
  EXPECT_EQ(res.at("status"), 201);
  EXPECT_EQ(res.at("statusText"), "Created");
  EXPECT_EQ(res.at("redirectURL"), "");
  const auto& cookie = res.at("cookies").as_array().at(0).as_object();
  EXPECT_EQ(cookie.at("name"), "id");
  EXPECT_EQ(cookie.at("path"), "/");
  EXPECT_EQ(cookie.at("httpOnly"), true);
  const auto& content = res.at("content").as_object();
  // A cut body: the whole length as its size, the kept part as text, and a note that it was cut.
  EXPECT_EQ(content.at("size"), 5000);
  EXPECT_EQ(content.at("text").as_string(), std::string(10, 'x'));
  EXPECT_EQ(content.at("_truncated"), true);
  EXPECT_NE(std::string(content.at("comment").as_string()).find("the first 10 of 5000 bytes"), std::string::npos);
  EXPECT_FALSE(content.contains("encoding"));
  const auto& timings = e.at("timings").as_object();
  for (const char* k : {"send", "wait", "receive"}) EXPECT_TRUE(timings.at(k).is_int64()) << k;
  EXPECT_EQ(timings.at("connect"), -1);

  // A whole body is not marked.
  bj::object whole = HarEntry(Exchange("id-2", 1, 0));
  EXPECT_FALSE(whole.at("response").at("content").as_object().contains("_truncated"));
  EXPECT_FALSE(whole.at("response").at("content").as_object().contains("comment"));
}

TEST(Har, CompressedBodiesAreUnpacked) {
  const std::string gzipped(
      "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xab\x56\xca\x48\xcd\xc9\xc9\x57\xb2\x52\x4a\xaf\xca\x2c\x50"
      "\x28\xcf\x2f\xca\x49\x51\xaa\x05\x00\xe5\xde\x32\xf7\x16\x00\x00\x00",
      42);
  const std::string zlibbed("\x78\x9c\x4b\x49\x4d\xcb\x49\x2c\x49\x4d\x51\x28\x49\xad\x28\x01\x00\x23\x9e\x05\x1f", 21);
  const std::string raw("\x2b\x4a\x2c\x57\x48\x49\x4d\xcb\x49\x2c\x49\x05\x00", 13);
  struct Case {
    std::string coding, body;
    std::optional<std::string> decoded;
  } cases[] = {
      {"gzip", gzipped, R"({"hello":"gzip world"})"}, {"X-GZIP", gzipped, R"({"hello":"gzip world"})"},
      {"deflate", zlibbed, "deflated text"},          {"deflate", raw, "raw deflate"},
      {"gzip", gzipped.substr(0, 25), std::nullopt},  // not whole
      {"gzip", "plain text, not gzip", std::nullopt}, {"br", gzipped, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeContent(c.coding, c.body), c.decoded) << c.coding;
  // A body that would unpack past the limit is left packed.
  EXPECT_FALSE(DecodeContent("gzip", gzipped, 5));

  StoredExchange e = Exchange("z", 1, 1, gzipped);
  AddHeader(e.Pair.ResponseHeader, "content-encoding", "gzip");
  const bj::object entry = HarEntry(e);
  const auto& content = entry.at("response").at("content").as_object();
  EXPECT_EQ(content.at("text").as_string(), R"({"hello":"gzip world"})");
  EXPECT_EQ(content.at("size"), 22);
  EXPECT_EQ(content.at("compression"), 22 - 42);
  // Cut short, it cannot be unpacked: the bytes as they came, and why.
  StoredExchange cut = Exchange("c", 1, 1, gzipped.substr(0, 20), 42);
  AddHeader(cut.Pair.ResponseHeader, "content-encoding", "gzip");
  const bj::object cutEntry = HarEntry(cut);
  const auto& cutContent = cutEntry.at("response").at("content").as_object();
  EXPECT_EQ(cutContent.at("encoding"), "base64");
  EXPECT_EQ(cutContent.at("size"), 42);
  EXPECT_EQ(cutContent.at("_truncated"), true);
}

TEST(Har, LogIsValidJsonWhateverTheBytes) {
  std::string allBytes;
  for (int i = 0; i < 256; ++i) allBytes += static_cast<char>(i);
  StoredExchange e = Exchange("id", 1, 5, allBytes);
  AddHeader(e.Pair.ResponseHeader, "x-raw", "\xff\xfe");
  std::string text = HarLogText({e}, "9.9");
  auto parsed = json::Parse(text);
  ASSERT_TRUE(parsed);
  const auto& log = parsed->at("log").as_object();
  EXPECT_EQ(log.at("version"), "1.2");
  EXPECT_EQ(log.at("creator").at("version"), "9.9");
  const auto& content = log.at("entries").at(0).at("response").at("content").as_object();
  EXPECT_EQ(content.at("encoding"), "base64");
  std::string decoded;
  ASSERT_TRUE(text::Base64Decode(std::string(content.at("text").as_string()), decoded));
  EXPECT_EQ(decoded, allBytes);
}

// Each store test has its own HOME, so its own store.
class ExchangeStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* h = std::getenv(test::kHomeVariable)) oldHome = h;
    home = fs::temp_directory_path() / ("exchanges-" + monitor::NewUuid());
    fs::create_directories(home / "Documents/VeldaManageProxy/logs");
    test::SetEnv(test::kHomeVariable, home.string());
  }
  void TearDown() override {
    test::SetEnv(test::kHomeVariable, oldHome);
    test::RemoveTempDir(home);
  }
  std::vector<std::string> Ids(const std::vector<StoredExchange>& list) {
    std::vector<std::string> ids;
    for (const auto& e : list) ids.push_back(e.Id);
    return ids;
  }
  fs::path home;
  std::string oldHome;
};

TEST_F(ExchangeStoreTest, LinesRoundTripEveryByte) {
  std::string allBytes;
  for (int i = 0; i < 256; ++i) allBytes += static_cast<char>(i);
  StoredExchange e = Exchange("round", 8080, 123456, allBytes, 99999);
  AddHeader(e.Pair.RequestHeader, "x-raw", "\xff\n");
  auto back = ExchangeFromLine(ExchangeLine(e));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Id, "round");
  EXPECT_EQ(back->Pair.ResponseBody, allBytes);
  EXPECT_EQ(back->Pair.ResponseBodyLength, 99999u);
  EXPECT_EQ(back->Pair.RequestHeader, e.Pair.RequestHeader);
  EXPECT_EQ(back->Pair.ResponseHeader, e.Pair.ResponseHeader);
  EXPECT_EQ(back->Pair.RequestBody, e.Pair.RequestBody);
  EXPECT_EQ(back->Pair.StatusText, "Created");
  EXPECT_EQ(back->Pair.WaitMs, 30);
  EXPECT_EQ(back->Pair.ConnectMs, -1);
  for (const char* bad : {"", "{}", "[1]", "not json", R"({"id":""})"}) EXPECT_FALSE(ExchangeFromLine(bad)) << bad;
}

TEST_F(ExchangeStoreTest, FiltersByPortAndTimeAndFindsById) {
  const std::int64_t t0 = NowMs();
  StoreExchange(Exchange("a", 1000, t0 + 100));
  StoreExchange(Exchange("b", 2000, t0 + 200));
  StoreExchange(Exchange("c", 1000, t0 + 300));
  StoreExchange(Exchange("d", 1000, t0 + 400));
  // from and to after t0; -1: no bound.
  struct Case {
    std::int64_t port, from, to;
    std::vector<std::string> ids;
  } cases[] = {
      {0, -1, -1, {"a", "b", "c", "d"}},
      {1000, -1, -1, {"a", "c", "d"}},
      {1000, 300, -1, {"c", "d"}},
      {0, 150, 300, {"b", "c"}},  // both ends included
      {0, -1, 99, {}},
      {3000, -1, -1, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Ids(ReadExchanges(c.port, c.from < 0 ? 0 : t0 + c.from, c.to < 0 ? 0 : t0 + c.to)), c.ids)
        << c.port << " " << c.from << " " << c.to;
  }
  auto found = FindExchange("c");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->Pair.StartedUnixMs, t0 + 300);
  EXPECT_FALSE(FindExchange("zz"));
}

TEST_F(ExchangeStoreTest, TheBuiltInBoundsApplyAsExchangesAreStored) {
  const std::int64_t now = NowMs();
  const std::int64_t day = 24LL * 3600 * 1000;
  StoreExchange(Exchange("month-old", 1, now - 30 * day));
  StoreExchange(Exchange("six-days-old", 1, now - 6 * day));
  StoreExchange(Exchange("new", 1, now));
  EXPECT_EQ(Ids(ReadExchanges(0, 0, 0)), (std::vector<std::string>{"six-days-old", "new"}));
  EXPECT_EQ(fs::file_size(ExchangeStorePath()), ExchangeStoreSizeNow().bytes);
}

TEST_F(ExchangeStoreTest, TrimDropsTheOldestBeyondEachBound) {
  const std::int64_t now = NowMs();
  for (int i = 0; i < 6; ++i) StoreExchange(Exchange("e" + std::to_string(i), 1, now - (6 - i) * 1000));
  const auto lineBytes = ExchangeStoreSizeNow().bytes / 6;

  auto trimmed = TrimExchanges({.maxRecords = 5}, now);
  EXPECT_FALSE(trimmed.error) << trimmed.error;
  EXPECT_EQ(trimmed.dropped, 1u);
  EXPECT_EQ(Ids(ReadExchanges(0, 0, 0)), (std::vector<std::string>{"e1", "e2", "e3", "e4", "e5"}));

  // Older than 3.5 s: e1 (5 s) and e2 (4 s).
  EXPECT_EQ(TrimExchanges({.maxAgeSeconds = 3}, now - 500).dropped, 2u);
  EXPECT_EQ(Ids(ReadExchanges(0, 0, 0)), (std::vector<std::string>{"e3", "e4", "e5"}));

  EXPECT_EQ(TrimExchanges({.maxBytes = 2 * lineBytes + 1}, now).dropped, 1u);
  EXPECT_EQ(Ids(ReadExchanges(0, 0, 0)), (std::vector<std::string>{"e4", "e5"}));
  EXPECT_EQ(ExchangeStoreSizeNow().records, 2u);
  EXPECT_EQ(fs::file_size(ExchangeStorePath()), ExchangeStoreSizeNow().bytes);

  // Within every bound: nothing changes; and what is kept is still found and appended after.
  EXPECT_EQ(TrimExchanges({.maxRecords = 2}, now).dropped, 0u);
  ASSERT_TRUE(FindExchange("e5"));
  StoreExchange(Exchange("e6", 1, now));
  EXPECT_EQ(Ids(ReadExchanges(0, 0, 0)), (std::vector<std::string>{"e4", "e5", "e6"}));
}

TEST_F(ExchangeStoreTest, DamagedLinesAreSkippedAndClearEmpties) {
  // Left by an earlier run: an exchange, a hand edit and a line torn by an interrupted write.
  { std::ofstream(ExchangeStorePath()) << ExchangeLine(Exchange("a", 1, NowMs())) << "\ngarbage\n{\"id\":\"half"; }
  StoreExchange(Exchange("b", 1, NowMs() + 1));
  EXPECT_EQ(Ids(ReadExchanges(0, 0, 0)), (std::vector<std::string>{"a", "b"}));

  // Cut behind the store's back: read again, and what comes next stands on a line of its own.
  fs::resize_file(ExchangeStorePath(), fs::file_size(ExchangeStorePath()) - 10);
  EXPECT_EQ(Ids(ReadExchanges(0, 0, 0)), (std::vector<std::string>{"a"}));
  StoreExchange(Exchange("c", 1, NowMs() + 2));
  EXPECT_EQ(Ids(ReadExchanges(0, 0, 0)), (std::vector<std::string>{"a", "c"}));

  // Deleted behind its back: an exchange stored a while later makes the file again.
  if (!test::RunsUnderWine()) {
    fs::remove(ExchangeStorePath());
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    StoreExchange(Exchange("d", 1, NowMs() + 3));
    EXPECT_EQ(Ids(ReadExchanges(0, 0, 0)), (std::vector<std::string>{"d"}));
  }
  if (test::kPosixModes) {
    EXPECT_EQ(fs::status(ExchangeStorePath()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
  }

  EXPECT_FALSE(ClearExchanges());
  EXPECT_TRUE(ReadExchanges(0, 0, 0).empty());
  EXPECT_EQ(fs::file_size(ExchangeStorePath()), 0u);
}

}  // namespace
