// Small text and time helpers shared across the program.
#pragma once
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vostek::text {

// Default text form of a value, as the run log and console print values.
inline std::string ToText(std::string_view s) { return std::string(s); }
inline std::string ToText(const char* s) { return s ? std::string(s) : std::string(); }
inline std::string ToText(const std::string& s) { return s; }
inline std::string ToText(bool b) { return b ? "true" : "false"; }
template <typename T>
requires std::is_integral_v<T> std::string ToText(T v) { return std::to_string(v); }

// strftime-style formatting of a moment in local time.
std::string LocalTime(const char* format, std::chrono::system_clock::time_point t = std::chrono::system_clock::now());
// The local date and time of now as "2024/03/05 14:07:15 ", the stamp in front of log lines;
// made once a second per thread.
const std::string& SecondStamp();

std::vector<std::string> Split(std::string_view s, std::string_view sep);
std::string_view Trim(std::string_view s, std::string_view chars = " \t\r\n");
std::string ToUpper(std::string_view s);
std::string ToLower(std::string_view s);
bool StartsWith(std::string_view s, std::string_view prefix);
bool EndsWith(std::string_view s, std::string_view suffix);
bool Contains(std::string_view s, std::string_view part);

// The value of one hexadecimal digit (either letter case), or -1 for any other character.
int HexValue(char c);

// Decimal integer with an optional sign; a text that is not wholly a number gives nullopt.
bool ParseInt(std::string_view s, std::int64_t& out);
// The API's rule for a "port" text: a text that is no number counts as 0.
std::int64_t IntOrZero(std::string_view s);

std::string Base64Encode(std::string_view data);
// False when the text is not valid standard Base64.
bool Base64Decode(std::string_view text, std::string& out);

}  // namespace vostek::text
