#include "engine/inspection_pass.hpp"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <random>

#include "util/text.hpp"

namespace vostek::engine {
namespace {

constexpr std::string_view kField = "proxy-authorization";

std::string MakeAuthorization() {
  unsigned char secret[32];
  if (RAND_bytes(secret, sizeof secret) != 1) {
    // Without OpenSSL's generator the system's own source still gives unguessable bytes.
    std::random_device device;
    for (auto& b : secret) b = static_cast<unsigned char>(device());
  }
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char b : secret) {
    hex += kHex[b >> 4];
    hex += kHex[b & 15];
  }
  return "Basic " + text::Base64Encode("vostek-inspection:" + hex);
}

bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

const std::string& InspectionPassAuthorization() {
  static const std::string authorization = MakeAuthorization();
  return authorization;
}

bool CarriesInspectionPass(std::string_view head) {
  // Only the head counts (the part before its empty line); the first line is the request line.
  std::size_t pos = head.find('\n');
  while (pos != std::string_view::npos && pos + 1 < head.size()) {
    std::size_t start = pos + 1;
    std::size_t end = head.find('\n', start);
    std::string_view line = head.substr(start, end == std::string_view::npos ? head.size() - start : end - start);
    if (line.empty() || line == "\r") return false;  // the head ends here
    std::size_t colon = line.find(':');
    if (colon != std::string_view::npos && text::ToLower(line.substr(0, colon)) == kField &&
        SameText(text::Trim(line.substr(colon + 1), " \t\r"), InspectionPassAuthorization())) {
      return true;
    }
    pos = end;
  }
  return false;
}

void LeaveOutClientAddressLists(config::ProxyLists& record) { record.BlackWhite.IpEnable = false; }

}  // namespace vostek::engine
