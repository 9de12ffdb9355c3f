// Telling UTF-8 text from other bytes: what the JSON encoder replaces, and what input that is
// saved as text must be.
#pragma once
#include <cstddef>
#include <string_view>

namespace vostek::text {

// Length of the valid UTF-8 sequence at s[i] (with its code point in cp), or 0 when the bytes
// there are not one: a stray or missing continuation byte, an overlong form, a surrogate or a
// value past U+10FFFF.
std::size_t Utf8SequenceLength(std::string_view s, std::size_t i, unsigned& cp);

// The whole text is valid UTF-8.
bool IsValidUtf8(std::string_view s);

}  // namespace vostek::text
