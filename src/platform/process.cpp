#include "platform/process.hpp"

#include "util/text.hpp"

namespace vostek::platform {

std::string LastLine(const std::string& text) {
  std::string last;
  for (const auto& line : text::Split(text, "\n")) {
    std::string_view l = text::Trim(line);
    if (!l.empty()) last = std::string(l);
  }
  return last;
}

void SettleExit(ProcessResult& r, int exitStatus) {
  r.exitStatus = exitStatus;
  r.ok = exitStatus == 0;
  if (r.ok) return;
  std::string last = LastLine(r.output);
  r.error = last.empty() ? "exit status " + std::to_string(exitStatus) : last;
}

}  // namespace vostek::platform
