#include "platform/pem_blocks.hpp"

#include <cctype>

namespace vostek::platform {

std::vector<std::string> PemBodies(const std::string& pem) {
  std::vector<std::string> bodies;
  for (size_t at = 0;;) {
    size_t begin = pem.find("-----BEGIN CERTIFICATE-----", at);
    if (begin == std::string::npos) break;
    begin = pem.find('\n', begin);
    size_t end = begin == std::string::npos ? begin : pem.find("-----END CERTIFICATE-----", begin);
    if (end == std::string::npos) break;
    std::string body;
    for (char c : pem.substr(begin, end - begin)) {
      if (!std::isspace(static_cast<unsigned char>(c))) body += c;
    }
    bodies.push_back(std::move(body));
    at = end;
  }
  return bodies;
}

std::string PemBody(const std::string& pem) {
  auto bodies = PemBodies(pem);
  return bodies.empty() ? std::string() : bodies.front();
}

}  // namespace vostek::platform
