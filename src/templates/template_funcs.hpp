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
std::string PageBar(std::int64_t page, std::int64_t total, const std::string& url);

// t (seconds since 1970 UTC, 0 or less meaning now) in local time, laid out by the date code.
std::string FormatUnixTime(std::int64_t t, const std::string& code);
std::string FormatTime(std::chrono::system_clock::time_point t, const std::string& code);
// Seconds since 1970 UTC.
std::int64_t UnixSeconds(std::chrono::system_clock::time_point t);
std::int64_t NowUnixSeconds();

// Turns the HTML character references that escaping produces back into characters. "&amp;" goes
// last, so an escaped reference stays a reference.
std::string UnescapeHtml(std::string_view s);

// The whole text as a decimal integer; 0 when it is not one.
std::int64_t ParseIntOrZero(std::string_view s);
// a when the condition holds, b otherwise.
std::string ChooseText(bool condition, const std::string& a, const std::string& b);
bool IsInList(const std::string& s, const std::vector<std::string>& list);
// The text unchanged: the pages call it where a value must be a text.
std::string TextAsGiven(const std::string& s);
std::int64_t AddInts(std::int64_t a, std::int64_t b);
std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);

}  // namespace vostek::templates
