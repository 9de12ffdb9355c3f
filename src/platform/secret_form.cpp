#include "platform/secret_form.hpp"

#include "util/text.hpp"

namespace vostek::platform {
namespace {

constexpr unsigned char kKeyFileVersion = 1;
constexpr unsigned char kUserAccountVersion = 2;

// Every blob of the Windows data protection starts with its format's version (1, four bytes
// little-endian) and the 16-byte identifier of its provider: {df9d8cd0-1501-11d1-8c7a-00c04fc297eb}
// on Windows, another one under Wine, so the identifier itself is not compared.
constexpr std::string_view kUserAccountVersionField{"\x01\x00\x00\x00", 4};
constexpr std::size_t kUserAccountHeader = 4 + 16;

}  // namespace

SecretBlob SecretFormOf(std::string_view stored) {
  SecretBlob found;
  std::string blob;
  if (stored.empty() || !text::Base64Decode(stored, blob) || blob.empty()) return found;
  const auto version = static_cast<unsigned char>(blob[0]);
  const std::string_view body = std::string_view(blob).substr(1);
  if (version == kKeyFileVersion && body.size() >= kKeyFileNonce + kKeyFileTag) {
    found.form = SecretForm::KeyFile;
  } else if (version == kUserAccountVersion && body.size() > kUserAccountHeader &&
             body.substr(0, kUserAccountVersionField.size()) == kUserAccountVersionField) {
    found.form = SecretForm::UserAccount;
  } else {
    return found;
  }
  found.body.assign(body);
  return found;
}

std::string InSecretForm(SecretForm form, std::string_view body) {
  if (form == SecretForm::Plain) return std::string(body);
  std::string blob(1, static_cast<char>(form == SecretForm::KeyFile ? kKeyFileVersion : kUserAccountVersion));
  blob += body;
  return text::Base64Encode(blob);
}

}  // namespace vostek::platform
