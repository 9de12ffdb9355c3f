#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "util/json.hpp"
#include "util/utf8.hpp"

using namespace vostek;

TEST(JsonEncode, EscapesLikeTheFilesExpect) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"a<b>&c", R"("a\u003cb\u003e\u0026c")"},
      {"q\"\\", R"("q\"\\")"},
      {"\n\r\t\x01", R"("\n\r\t\u0001")"},
      {"\xe2\x80\xa8\xe2\x80\xa9", R"("\u2028\u2029")"},
      {"ok\xff!", R"("ok\ufffd!")"},
      {"\xc3\xa9", "\"\xc3\xa9\""},
      {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},  // an encoded surrogate is not UTF-8
  };
  for (const auto& c : cases) EXPECT_EQ(json::Encode(boost::json::value(c.in)), c.out) << c.in;
}

TEST(JsonEncode, IndentedKeepsOrderAndHasNoFinalNewline) {
  boost::json::object o;
  o["z"] = 1;
  o["a"] = boost::json::array{};
  o["m"] = boost::json::object{};
  o["n"] = nullptr;
  o["l"] = boost::json::array{true, "x"};
  EXPECT_EQ(json::EncodeIndented(o),
            "{\n  \"z\": 1,\n  \"a\": [],\n  \"m\": {},\n  \"n\": null,\n  \"l\": [\n    true,\n    \"x\"\n  ]\n}");
  EXPECT_EQ(json::Encode(o), R"({"z":1,"a":[],"m":{},"n":null,"l":[true,"x"]})");
}

TEST(JsonRead, WrongTypedFieldsAreSkipped) {
  auto v = json::Parse(R"({"s":5,"i":"7","b":1,"ok":"yes","n":12,"f":1.5,"w":3.0})");
  ASSERT_TRUE(v);
  const auto& o = v->get_object();
  std::string s = "keep", ok;
  std::int64_t i = -1, n = 0, f = -2, w = 0;
  bool b = true;
  json::Read(o, "s", s);
  json::Read(o, "i", i);
  json::Read(o, "b", b);
  json::Read(o, "ok", ok);
  json::Read(o, "n", n);
  json::Read(o, "f", f);
  json::Read(o, "w", w);
  EXPECT_EQ(s, "keep");
  EXPECT_EQ(i, -1);
  EXPECT_TRUE(b);
  EXPECT_EQ(ok, "yes");
  EXPECT_EQ(n, 12);
  EXPECT_EQ(f, -2);
  EXPECT_EQ(w, 3);
  EXPECT_FALSE(json::Parse(""));
  EXPECT_FALSE(json::Parse("{\"a\":"));
}

TEST(Utf8, ValidTextAndEachWayBytesFailToBeIt) {
  const std::pair<std::string, bool> cases[] = {
      {"", true},
      {"alice-zone-us", true},
      {"用户\xF0\x9F\x98\x80", true},
      {"u\xE9", false},             // Latin-1
      {"\xC3", false},              // cut short
      {"\xC0\xAF", false},          // overlong
      {"\xED\xA0\x80", false},      // a surrogate
      {"\xF4\x90\x80\x80", false},  // past U+10FFFF
      {"\x80", false},              // a stray continuation byte
  };
  for (const auto& [bytes, valid] : cases) EXPECT_EQ(text::IsValidUtf8(bytes), valid) << bytes;
}
