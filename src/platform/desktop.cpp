#include "platform/desktop.hpp"

#include "util/text.hpp"

namespace vostek::platform {

std::string OpenAddress(const std::string& url) {
  std::string lower = text::ToLower(url);
  if (!text::StartsWith(lower, "http://") && !text::StartsWith(lower, "https://")) {
    return "refusing to open \"" + url + "\": not a web address";
  }
  return OpenWebPage(url);
}

}  // namespace vostek::platform
