// The system's data protection for the user's account (CryptProtectData): only this user, on this
// computer or wherever the user's profile roams, can open the values. There is no key file to
// keep. Stored in the user-account form (secret_form.hpp); a value in the Linux form is sealed here.
#include <windows.h>
#include <dpapi.h>

#include "platform/protect.hpp"
#include "platform/secret_form.hpp"

namespace vostek::platform {
namespace {

// The bytes of a blob the system allocated, freed once copied.
std::string Taken(DATA_BLOB& blob) {
  std::string out(reinterpret_cast<const char*>(blob.pbData), blob.cbData);
  ::LocalFree(blob.pbData);
  return out;
}

DATA_BLOB BlobOf(std::string_view bytes) {
  return {static_cast<DWORD>(bytes.size()), reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()))};
}

}  // namespace

std::string Protect(const std::string& plain) {
  if (plain.empty()) return plain;
  DATA_BLOB in = BlobOf(plain);
  DATA_BLOB out{};
  // Without protection the value is written plain, which keeps the user's data; it is protected
  // at the next write.
  if (!::CryptProtectData(&in, L"Vostek Proxy Manager", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
    return plain;
  return InSecretForm(SecretForm::UserAccount, Taken(out));
}

StoredSecret OpenSecret(const std::string& stored) {
  const SecretBlob blob = SecretFormOf(stored);
  if (blob.form == SecretForm::Plain) return {SecretState::Plain, stored};
  if (blob.form != SecretForm::UserAccount) return {SecretState::Sealed, {}};
  DATA_BLOB in = BlobOf(blob.body);
  DATA_BLOB out{};
  if (!::CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
    return {SecretState::Sealed, {}};
  std::string plain = Taken(out);
  return {SecretState::Opened, std::move(plain)};
}

// No file holds the key: the messages that name it name the protection instead.
std::string SecretKeyPath() { return "of this Windows user account (the system's data protection)"; }

}  // namespace vostek::platform
