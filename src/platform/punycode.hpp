// Punycode (RFC 3492): a label of Unicode text written with ASCII letters, digits and hyphens,
// as the "xn--" labels of host names carry it.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace vostek::platform {

// The Punycode form of a label given as UTF-8 (without the "xn--" prefix); none when the text is
// not UTF-8. The label is taken as it is: mapping and normalising come first.
std::optional<std::string> PunycodeOf(std::string_view utf8Label);

}  // namespace vostek::platform
