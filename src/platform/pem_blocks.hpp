// The certificates of PEM text, for the trust stores that compare certificates by content.
#pragma once
#include <string>
#include <vector>

namespace vostek::platform {

// The Base64 bodies of the PEM certificate blocks, without line breaks: two encodings of the
// same certificate compare equal.
std::vector<std::string> PemBodies(const std::string& pem);

// The first of them; empty when there is none.
std::string PemBody(const std::string& pem);

}  // namespace vostek::platform
