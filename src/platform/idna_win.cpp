// IdnToAscii maps and checks each label (IDNA 2008 with the UTS #46 mapping since Windows 8),
// but as the transitional rules say: "ß" becomes "ss" and "ς" becomes "σ". Browsers, and libidn2
// on Linux, keep those two letters (the nontransitional rules), so a label that holds one is
// written in Punycode here after the system has checked it.
#include "platform/idna.hpp"

#include <windows.h>

#include "platform/punycode.hpp"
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

std::wstring Lowercase(const std::wstring& text) {
  const int size = static_cast<int>(text.size());
  const int n = ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, text.c_str(), size, nullptr, 0, nullptr,
                                nullptr, 0);
  if (n <= 0) return text;
  std::wstring out(static_cast<size_t>(n), L'\0');
  ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, text.c_str(), size, out.data(), n, nullptr, nullptr, 0);
  return out;
}

std::optional<std::wstring> SystemAscii(const std::wstring& label) {
  const int size = static_cast<int>(label.size());
  const int n = ::IdnToAscii(0, label.c_str(), size, nullptr, 0);
  if (n <= 0) return std::nullopt;
  std::wstring out(static_cast<size_t>(n), L'\0');
  if (::IdnToAscii(0, label.c_str(), size, out.data(), n) <= 0) return std::nullopt;
  return out;
}

std::optional<std::string> AsciiLabel(const std::wstring& label) {
  if (label.empty()) return std::string();
  auto ascii = SystemAscii(label);
  if (!ascii) return std::nullopt;
  if (label.find_first_of(L"\u00DF\u03C2") == std::wstring::npos) return Narrow(*ascii);
  auto encoded = PunycodeOf(Narrow(Lowercase(label)));
  if (!encoded) return std::nullopt;
  return "xn--" + *encoded;
}

}  // namespace

std::optional<std::string> ToAsciiHostName(std::string_view utf8Name) {
  std::wstring name = Composed(Wide(utf8Name));
  if (name.empty()) return std::nullopt;
  // The full stops of other scripts separate labels too.
  for (wchar_t& c : name) {
    if (c == L'\u3002' || c == L'\uFF0E' || c == L'\uFF61') c = L'.';
  }
  std::string out;
  for (std::size_t start = 0;;) {
    const std::size_t dot = name.find(L'.', start);
    auto label = AsciiLabel(name.substr(start, dot == std::wstring::npos ? std::wstring::npos : dot - start));
    if (!label) return std::nullopt;
    out += *label;
    if (dot == std::wstring::npos) break;
    out += '.';
    start = dot + 1;
  }
  return out;
}

}  // namespace vostek::platform
