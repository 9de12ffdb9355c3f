#include "platform/file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace vostek::platform {
namespace {

int Flags(OpenFor how) {
  switch (how) {
    case OpenFor::Reading: return O_RDONLY;
    case OpenFor::Appending: return O_WRONLY | O_APPEND | O_CREAT;
    case OpenFor::ReadingAppending: return O_RDWR | O_APPEND | O_CREAT;
    case OpenFor::Updating: return O_RDWR | O_CREAT;
    case OpenFor::Rewriting: return O_WRONLY | O_CREAT | O_TRUNC;
    case OpenFor::Overwriting: return O_WRONLY | O_TRUNC;
  }
  return O_RDONLY;
}

// The descriptor a File holds.
int Fd(std::intptr_t handle) { return static_cast<int>(handle); }

FileStatus StatusFrom(const struct stat& s) {
  return {{static_cast<std::uint64_t>(s.st_dev), static_cast<std::uint64_t>(s.st_ino)},
          S_ISREG(s.st_mode),
          S_ISDIR(s.st_mode),
          static_cast<std::uint64_t>(s.st_size),
          static_cast<std::int64_t>(s.st_mtim.tv_sec) * 1'000'000'000 + s.st_mtim.tv_nsec};
}

}  // namespace

std::string LastSystemError() { return std::strerror(errno); }

std::optional<FileStatus> StatusOf(const std::string& path) {
  struct stat s {};
  if (::stat(path.c_str(), &s) != 0) return std::nullopt;
  return StatusFrom(s);
}

File File::Open(const std::string& path, OpenFor how, unsigned mode) {
  return File(::open(path.c_str(), Flags(how) | O_CLOEXEC, mode), true);
}

File File::StandardOutput() { return File(STDOUT_FILENO, false); }
File File::StandardError() { return File(STDERR_FILENO, false); }

void File::Close() {
  if (handle_ != kNone && owned_) ::close(Fd(handle_));
  handle_ = kNone;
}

std::int64_t File::Read(void* into, std::size_t size) {
  for (;;) {
    ssize_t n = ::read(Fd(handle_), into, size);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

std::int64_t File::ReadSomeAt(void* into, std::size_t size, std::uint64_t offset) const {
  for (;;) {
    ssize_t n = ::pread(Fd(handle_), into, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

bool File::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(Fd(handle_), bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool File::WriteAt(const void* bytes, std::size_t size, std::uint64_t offset) {
  const auto* p = static_cast<const char*>(bytes);
  for (std::size_t done = 0; done < size;) {
    ssize_t n = ::pwrite(Fd(handle_), p + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::optional<FileStatus> File::Status() const {
  struct stat s {};
  if (::fstat(Fd(handle_), &s) != 0) return std::nullopt;
  return StatusFrom(s);
}

bool File::Sync() { return ::fdatasync(Fd(handle_)) == 0; }

bool File::SetMode(unsigned mode) { return ::fchmod(Fd(handle_), mode) == 0; }

void SyncFolder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

bool MoveOver(const std::string& from, const std::string& to) { return ::rename(from.c_str(), to.c_str()) == 0; }

}  // namespace vostek::platform
