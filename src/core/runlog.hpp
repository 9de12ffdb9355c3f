// The run log: dated, level-tagged lines in Documents/VeldaManageProxy/logs/proxy-YYYYMMDD.log.
//
//   [NOTICE]2024/03/05 14:07:15 [request host  203.0.113.5:443]
//
// The tag is glued to the date; the message is every value in its text form, space separated,
// inside one pair of brackets. Lines are whole and in order, never interleaved: each is added under
// one lock, and a writer thread writes what has gathered every few milliseconds in one write.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "util/text.hpp"

namespace vostek::runlog {

enum Level { DEBUG = 0, INFO = 1, NOTICE = 2, WARNING = 3, FAILURE = 4, FATAL = 5 };

// Filter level passed by the callers of Info and Notice; nothing changes it.
inline constexpr int LoggerLevel = 0;
// "/VeldaManageProxy/logs/": the logs folder below Documents, shared with the use log and
// the capture file.
inline constexpr std::string_view LogSavePath = "/VeldaManageProxy/logs/";

std::string getLogFilePath();
std::string getLogFileFullPath();

// Opens (creating folder and file when missing) the file of today. On failure returns false
// with the stop message in `error`.
bool Open(std::string& error);

// The current tag, as the last call set it.
std::string CurrentPrefix();

void WriteValues(int level, int filter, const std::vector<std::string>& values);
// Writes the gathered lines now (at exit, and where a reader needs them on disk at once).
void Flush();

template <typename... Args>
void Info(int filter, const Args&... values) {
  WriteValues(INFO, filter, {text::ToText(values)...});
}
template <typename... Args>
void Notice(int filter, const Args&... values) {
  WriteValues(NOTICE, filter, {text::ToText(values)...});
}
template <typename... Args>
void Warn(int filter, const Args&... values) {
  WriteValues(WARNING, filter, {text::ToText(values)...});
}

}  // namespace vostek::runlog
