#include "util/appended_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vostek {

Error AppendedFile::Open(const std::string& path) {
  LetGo();
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return "open " + path + ": " + std::strerror(errno);
  struct stat s {};
  ::fstat(fd, &s);
  out_.SwitchTo(fd);
  path_ = path;
  dev_ = s.st_dev;
  ino_ = s.st_ino;
  lookedAt_ = std::chrono::steady_clock::now();
  return {};
}

void AppendedFile::LetGo() {
  if (int old = out_.SwitchTo(-1); old >= 0) ::close(old);
  path_.clear();
}

bool AppendedFile::StillNamed(std::chrono::steady_clock::duration every) {
  if (!IsOpen()) return false;
  const auto now = std::chrono::steady_clock::now();
  if (every.count() > 0 && now - lookedAt_ < every) return true;
  lookedAt_ = now;
  struct stat s {};
  return ::stat(path_.c_str(), &s) == 0 && s.st_dev == dev_ && s.st_ino == ino_;
}

}  // namespace vostek
