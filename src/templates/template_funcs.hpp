// The small conversions, the page bar and the date formatting that the page templates may call.
#pragma once
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vostek::templates {

// The page bar: links for a paged list. Every "{}" in url stands for a page number. Empty when
// total is below 2.
std::string Page(std::int64_t page, std::int64_t total, const std::string& url);

// t (seconds since 1970 UTC, 0 or less meaning now) in local time, laid out by the date code.
std::string GetTimeStr(std::int64_t t, const std::string& code);
std::string Time2Str(std::chrono::system_clock::time_point t, const std::string& code);
std::int64_t Time2Int(std::chrono::system_clock::time_point t);
std::int64_t GetNowInt();

// Turns the HTML character references that escaping produces back into characters. "&amp;" goes
// last, so an escaped reference stays a reference.
std::string HtmlEs(std::string_view s);

std::int64_t StoI(std::string_view s);
std::string Mif(bool condition, const std::string& a, const std::string& b);
bool InArrar(const std::string& s, const std::vector<std::string>& list);
std::string DefaultStr(const std::string& s);
std::int64_t Add(std::int64_t a, std::int64_t b);
std::string StringUpper(std::string_view s);
std::string StringLowwer(std::string_view s);

}  // namespace vostek::templates
