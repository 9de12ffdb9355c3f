// The account service's get_config reply reader and its documents on arbitrary text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "config/account_service.hpp"

using namespace vostek::config;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto reply = DecodeProxyResponse(text)) {
    for (const auto& [name, document] : reply->Data) {
      (void)DecodeProxyListsDocument(document);
      (void)DecodeChromeList(document);
    }
  }
  (void)DecodeProxyListsDocument(text);
  (void)DecodeChromeList(text);
  return 0;
}
