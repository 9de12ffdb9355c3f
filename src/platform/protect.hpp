// Per-user protection of secrets stored in files (the session token and upstream passwords).
#pragma once
#include <string>

namespace vostek::platform {

// Base64 text of the protected bytes. An empty value stays empty.
std::string Protect(const std::string& plain);
// The plain value; a value that does not unprotect is taken as plain text and returned as is.
std::string Unprotect(const std::string& stored);

}  // namespace vostek::platform
