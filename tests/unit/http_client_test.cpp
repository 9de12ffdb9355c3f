#include <gtest/gtest.h>

#include "platform/http_client.hpp"

using namespace vostek;

TEST(HttpClient, CanonicalHeaderKeys) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"user-agent", "User-Agent"},
      {"PROXY-AUTHORIZATION", "Proxy-Authorization"},
      {"x-forwarded-for", "X-Forwarded-For"},
      {"a--b", "A--B"},
      {"dnt", "Dnt"},
      {"", ""},
      {"bad key", "bad key"},  // not a token: left as it is
      {"x_under", "X_under"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::CanonicalHeaderKey(c.in), c.out) << c.in;
}

TEST(HttpClient, FormBodyInKeyOrder) {
  EXPECT_EQ(platform::EncodeForm({{"version", "1.0 beta"}, {"platform", "web"}}), "platform=web&version=1.0+beta");
  EXPECT_EQ(platform::EncodeForm({{"param", "2048 bytes"}, {"code", "open_proxy_manager"}}),
            "code=open_proxy_manager&param=2048+bytes");
  EXPECT_EQ(platform::EncodeForm({{"k&=", "a/b?c~é"}}), "k%26%3D=a%2Fb%3Fc~%C3%A9");
  EXPECT_EQ(platform::EncodeForm({}), "");
}
