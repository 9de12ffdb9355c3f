// Per-user protection of secrets stored in files (the session token and upstream passwords).
#pragma once
#include <string>

namespace vostek::platform {

// Base64 text of the protected bytes. An empty value stays empty.
std::string Protect(const std::string& plain);

// What a stored value is: plain text (not in our protected form), a protected value this
// user's key opens, or a protected value it does not open (the key file was lost or replaced).
// A sealed value is never plain text: it must be kept as it is and not used.
enum class SecretState { Plain, Opened, Sealed };
struct StoredSecret {
  SecretState state = SecretState::Plain;
  std::string plain;  // the value to use; empty when sealed
};
StoredSecret OpenSecret(const std::string& stored);

// The file that holds this user's key.
std::string SecretKeyPath();

}  // namespace vostek::platform
