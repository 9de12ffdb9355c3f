#include "platform/secret_form.hpp"

#include "util/text.hpp"

namespace vostek::platform {
namespace {

constexpr unsigned char kKeyFileVersion = 1;
constexpr unsigned char kUserAccountVersion = 2;

// Every blob of the Windows data protection starts with its version (1, four bytes little-endian)
// and the identifier of its provider, {df9d8cd0-1501-11d1-8c7a-00c04fc297eb}.
constexpr std::string_view kUserAccountHeader{
    "\x01\x00\x00\x00\xd0\x8c\x9d\xdf\x01\x15\xd1\x11\x8c\x7a\x00\xc0\x4f\xc2\x97\xeb", 20};

}  // namespace

SecretBlob SecretFormOf(std::string_view stored) {
  SecretBlob found;
  std::string blob;
  if (stored.empty() || !text::Base64Decode(stored, blob) || blob.empty()) return found;
  const auto version = static_cast<unsigned char>(blob[0]);
  const std::string_view body = std::string_view(blob).substr(1);
  if (version == kKeyFileVersion && body.size() >= kKeyFileNonce + kKeyFileTag) {
    found.form = SecretForm::KeyFile;
  } else if (version == kUserAccountVersion && body.size() > kUserAccountHeader.size() &&
             body.substr(0, kUserAccountHeader.size()) == kUserAccountHeader) {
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
