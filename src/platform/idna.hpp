// Host names with letters outside ASCII in the form DNS and the lists compare: each label in its
// IDNA (Punycode, "xn--") form.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace vostek::platform {

// The name's ASCII form, its input normalised to NFC first and labels mapped by the
// nontransitional rules (IDNA 2008 with the UTS #46 mapping: "ß" stays "ß", encoded); none when
// the name is not a valid host name. Linux: libidn2; Windows: IdnToAscii.
std::optional<std::string> ToAsciiHostName(std::string_view utf8Name);

}  // namespace vostek::platform
