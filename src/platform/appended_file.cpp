#include "platform/appended_file.hpp"

namespace vostek {

Error AppendedFile::Open(const std::string& path) {
  LetGo();
  platform::File file = platform::File::Open(path, platform::OpenFor::Appending);
  if (!file.IsOpen()) return "open " + path + ": " + platform::LastSystemError();
  identity_ = file.Identity().value_or(platform::FileIdentity{});
  out_.SwitchTo(std::move(file));
  path_ = path;
  lookedAt_ = std::chrono::steady_clock::now();
  return {};
}

void AppendedFile::LetGo() {
  out_.SwitchTo({});
  path_.clear();
}

bool AppendedFile::StillNamed(std::chrono::steady_clock::duration every) {
  if (!IsOpen()) return false;
  const auto now = std::chrono::steady_clock::now();
  if (every.count() > 0 && now - lookedAt_ < every) return true;
  lookedAt_ = now;
  return platform::StillNamed(path_, identity_);
}

}  // namespace vostek
