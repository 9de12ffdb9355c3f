// Punycode labels, against the examples of RFC 3492 and the host names the proxy rewrites.
#include <gtest/gtest.h>

#include "platform/idna.hpp"
#include "platform/punycode.hpp"

using namespace vostek;

TEST(Punycode, LabelsAsTheRfcAndTheRegistriesWriteThem) {
  struct Case {
    std::string label, encoded;
  };
  const Case cases[] = {
      {"bücher", "bcher-kva"},
      {"faß", "fa-hia"},
      {"ελληνικά", "hxargifdar"},
      {"日本語", "wgv71a119e"},
      {"ü", "tda"},
      {"abc", "abc-"},
      // RFC 3492, 7.1 (L): Japanese with Latin letters and digits mixed in.
      {"3年b組金八先生", "3b-ww4c5e180e575a65lsy2b"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::PunycodeOf(c.label), c.encoded) << c.label;
  EXPECT_FALSE(platform::PunycodeOf("\xff").has_value());
}

// Where a label keeps ß or ς (the names browsers send), the platform's own conversion and
// Punycode agree.
TEST(Punycode, AgreesWithTheHostNameConversion) {
  for (std::string label : {"faß", "straße", "ς", "bücher", "ελληνικάς"}) {
    const auto ascii = platform::ToAsciiHostName(label + ".example");
    ASSERT_TRUE(ascii.has_value()) << label;
    EXPECT_EQ(*ascii, "xn--" + *platform::PunycodeOf(label) + ".example") << label;
  }
}
