// The forms a protected secret takes in the data file, one for each system's way of protecting.
// Each system opens only its own form, yet must know the other's: a data file carried from one
// system to the other keeps such values as they are, byte for byte, instead of taking them for
// plain text and sending them on as passwords.
#pragma once
#include <string>
#include <string_view>

namespace vostek::platform {

enum class SecretForm {
  Plain,        // not a protected value
  KeyFile,      // Linux: AES-256-GCM under the key in the user's key file
  UserAccount,  // Windows: the system's data protection for the user's account (CryptProtectData)
};

// The stored value is Base64 of one version byte and the body:
//   1, then a 12-byte nonce, the ciphertext and a 16-byte tag (KeyFile);
//   2, then the system's protected blob, which starts with its format's version, 1 (UserAccount).
struct SecretBlob {
  SecretForm form = SecretForm::Plain;
  std::string body;  // the bytes after the version byte; empty for plain text
};

inline constexpr std::size_t kKeyFileNonce = 12;
inline constexpr std::size_t kKeyFileTag = 16;

// What the stored value is. Only a value in one of the forms above is taken for protected; any
// other text (also Base64 of something else) is plain.
SecretBlob SecretFormOf(std::string_view stored);

// The stored text for a body in the form.
std::string InSecretForm(SecretForm form, std::string_view body);

}  // namespace vostek::platform
