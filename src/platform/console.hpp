// The two console channels: plain progress lines on standard output, and the console log on
// standard error (each line with date and time in front), which the first inspection proxy
// switches off for the rest of the process.
#pragma once
#include <string>
#include <string_view>

namespace vostek::console {

void Line(std::string_view text);
// The text exactly as given, without a line break of its own.
void Print(std::string_view text);
void Log(std::string_view text);
void DisableLog();
// Lines are written by a writer thread a moment later; this writes what has gathered now.
void Flush();

}  // namespace vostek::console
