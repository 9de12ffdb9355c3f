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

}  // namespace vostek::platform
