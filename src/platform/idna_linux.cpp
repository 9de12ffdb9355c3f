#include "platform/idna.hpp"

#include <idn2.h>

#include <cstdint>
#include <memory>

namespace vostek::platform {

std::optional<std::string> ToAsciiHostName(std::string_view utf8Name) {
  char* converted = nullptr;
  const std::string input(utf8Name);
  if (idn2_lookup_u8(reinterpret_cast<const std::uint8_t*>(input.c_str()), reinterpret_cast<std::uint8_t**>(&converted),
                     IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL) != IDN2_OK)
    return std::nullopt;
  std::unique_ptr<char, decltype(&idn2_free)> owned(converted, &idn2_free);
  return std::string(converted);
}

}  // namespace vostek::platform
