#include "platform/idna.hpp"

#include <windows.h>

#include "platform/wide_text_win.hpp"

namespace vostek::platform {

namespace {

// The text in Unicode's composed form (NFC); empty when it cannot be.
std::wstring Composed(const std::wstring& text) {
  const int size = static_cast<int>(text.size());
  int n = ::NormalizeString(NormalizationC, text.c_str(), size, nullptr, 0);
  for (int attempt = 0; attempt < 3 && n > 0; ++attempt) {
    std::wstring out(static_cast<size_t>(n), L'\0');
    const int got = ::NormalizeString(NormalizationC, text.c_str(), size, out.data(), n);
    if (got > 0) {
      out.resize(static_cast<size_t>(got));
      return out;
    }
    // The first answer is an estimate: ask again with the size the system names.
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER) break;
    n = -got;
  }
  return {};
}

}  // namespace

std::optional<std::string> ToAsciiHostName(std::string_view utf8Name) {
  // The input is composed first, as libidn2 does on Linux; IdnToAscii then maps each label
  // (IDNA 2008 with the UTS #46 mapping since Windows 8).
  const std::wstring input = Composed(Wide(utf8Name));
  if (input.empty()) return std::nullopt;
  const int size = static_cast<int>(input.size());
  const int n = ::IdnToAscii(0, input.c_str(), size, nullptr, 0);
  if (n <= 0) return std::nullopt;
  std::wstring out(static_cast<size_t>(n), L'\0');
  if (::IdnToAscii(0, input.c_str(), size, out.data(), n) <= 0) return std::nullopt;
  return Narrow(out);
}

}  // namespace vostek::platform
