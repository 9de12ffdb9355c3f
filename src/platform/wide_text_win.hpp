// The program keeps all text as UTF-8; the system's own calls take UTF-16. These convert at the
// edge, so that no other file converts for itself.
#pragma once
#include <string>
#include <string_view>

namespace vostek::platform {

// UTF-8 to UTF-16; bytes that are not UTF-8 become U+FFFD.
std::wstring Wide(std::string_view utf8);
// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string Narrow(std::wstring_view utf16);
// A path as the system gives it ("C:\Users\me") with forward slashes ("C:/Users/me"), the form
// the rest of the program joins and splits.
std::string NarrowPath(std::wstring_view utf16);
// The system's message for an error code (GetLastError, WSAGetLastError), without the line break
// it ends with.
std::string SystemErrorText(unsigned long code);

}  // namespace vostek::platform
