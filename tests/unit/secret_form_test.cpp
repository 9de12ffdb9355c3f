// The stored forms of protected secrets: which text is taken for protected, and by which system.
#include <gtest/gtest.h>

#include "platform/protect.hpp"
#include "platform/secret_form.hpp"
#include "util/text.hpp"

using namespace vostek;
using platform::SecretForm;
using namespace std::string_literals;

namespace {

// The start of a blob the Windows data protection makes: the format's version and the
// provider's identifier.
const std::string kUserAccountHeader("\x01\x00\x00\x00\xd0\x8c\x9d\xdf\x01\x15\xd1\x11\x8c\x7a\x00\xc0\x4f\xc2\x97\xeb",
                                     20);

std::string Stored(char version, const std::string& body) { return text::Base64Encode(std::string(1, version) + body); }

}  // namespace

TEST(SecretForm, OnlyTheTwoProtectedFormsAreTakenForProtected) {
  const std::string keyBody(12 + 16, 'k');  // nonce and tag around an empty ciphertext
  const std::string accountBody = kUserAccountHeader + "protected bytes";
  // Another provider's identifier (Wine's) in the same format.
  const std::string otherProvider = "\x01\x00\x00\x00"s + "Wine Crypt32 ok"s + '\0' + "blob";
  std::string notVersion = accountBody;
  notVersion[0] = 'x';
  struct Case {
    std::string stored;
    SecretForm form;
    std::string body;
  };
  const Case cases[] = {
      {"", SecretForm::Plain, ""},
      {"p@ss:w#rd", SecretForm::Plain, ""},
      {"c2VjcmV0", SecretForm::Plain, ""},  // Base64 of "secret"
      {Stored(1, keyBody), SecretForm::KeyFile, keyBody},
      {Stored(1, keyBody + "ciphertext"), SecretForm::KeyFile, keyBody + "ciphertext"},
      {Stored(1, keyBody.substr(1)), SecretForm::Plain, ""},  // too short for nonce and tag
      {Stored(2, accountBody), SecretForm::UserAccount, accountBody},
      {Stored(2, kUserAccountHeader), SecretForm::Plain, ""},  // the header without a blob
      {Stored(2, notVersion), SecretForm::Plain, ""},  // not the format's version
      {Stored(2, otherProvider), SecretForm::UserAccount, otherProvider},
      {Stored(3, accountBody), SecretForm::Plain, ""},  // a version no system writes
      {Stored(2, keyBody), SecretForm::Plain, ""},
  };
  for (const auto& c : cases) {
    const auto blob = platform::SecretFormOf(c.stored);
    EXPECT_EQ(blob.form, c.form) << c.stored;
    EXPECT_EQ(blob.body, c.body) << c.stored;
  }
}

TEST(SecretForm, WrittenFormsReadBack) {
  for (SecretForm form : {SecretForm::KeyFile, SecretForm::UserAccount}) {
    const std::string body = kUserAccountHeader + std::string(40, '\xff') + "é";
    const auto blob = platform::SecretFormOf(platform::InSecretForm(form, body));
    EXPECT_EQ(blob.form, form);
    EXPECT_EQ(blob.body, body);
  }
  EXPECT_EQ(platform::InSecretForm(SecretForm::Plain, "as is"), "as is");
}

// A value that carries the Windows protection's header but no blob it made does not open on any
// system: on Linux no Windows value ever opens, and on Windows this one is not the system's. It is
// sealed, never handed out as the plain value.
TEST(SecretForm, AUserAccountValueThatDoesNotOpenIsSealed) {
  const std::string stored = Stored(2, kUserAccountHeader + std::string(64, '\x5a'));
  const auto read = platform::OpenSecret(stored);
  EXPECT_EQ(read.state, platform::SecretState::Sealed);
  EXPECT_EQ(read.plain, "");
}
