#include "platform/file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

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

FileStatus StatusFrom(const struct stat& s) {
  return {{static_cast<std::uint64_t>(s.st_dev), static_cast<std::uint64_t>(s.st_ino)},
          S_ISREG(s.st_mode),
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

std::optional<FileIdentity> IdentityOf(const std::string& path) {
  auto status = StatusOf(path);
  if (!status || !status->regular) return std::nullopt;
  return status->identity;
}

bool StillNamed(const std::string& path, const FileIdentity& identity) { return IdentityOf(path) == identity; }

File File::Open(const std::string& path, OpenFor how, unsigned mode) {
  return File(::open(path.c_str(), Flags(how) | O_CLOEXEC, mode), true);
}

File File::StandardOutput() { return File(STDOUT_FILENO, false); }
File File::StandardError() { return File(STDERR_FILENO, false); }

File::File(File&& other) noexcept : handle_(std::exchange(other.handle_, -1)), owned_(other.owned_) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, -1);
    owned_ = other.owned_;
  }
  return *this;
}

void File::Close() {
  if (handle_ >= 0 && owned_) ::close(handle_);
  handle_ = -1;
}

std::int64_t File::Read(void* into, std::size_t size) {
  for (;;) {
    ssize_t n = ::read(handle_, into, size);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

std::int64_t File::ReadSomeAt(void* into, std::size_t size, std::uint64_t offset) const {
  for (;;) {
    ssize_t n = ::pread(handle_, into, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

bool File::ReadAt(void* into, std::size_t size, std::uint64_t offset) const {
  auto* p = static_cast<char*>(into);
  for (std::size_t done = 0; done < size;) {
    std::int64_t n = ReadSomeAt(p + done, size - done, offset + done);
    if (n < 0) return false;
    if (n == 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool File::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(handle_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool File::WriteAt(const void* bytes, std::size_t size, std::uint64_t offset) {
  const auto* p = static_cast<const char*>(bytes);
  for (std::size_t done = 0; done < size;) {
    ssize_t n = ::pwrite(handle_, p + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::optional<FileStatus> File::Status() const {
  struct stat s {};
  if (::fstat(handle_, &s) != 0) return std::nullopt;
  return StatusFrom(s);
}

std::optional<std::uint64_t> File::Size() const {
  auto status = Status();
  if (!status) return std::nullopt;
  return status->size;
}

std::optional<FileIdentity> File::Identity() const {
  auto status = Status();
  if (!status) return std::nullopt;
  return status->identity;
}

bool File::Sync() { return ::fdatasync(handle_) == 0; }

bool File::SetMode(unsigned mode) { return ::fchmod(handle_, mode) == 0; }

bool CopyBytes(const File& in, std::uint64_t from, std::uint64_t to, File& out) {
  std::vector<char> buffer(1 << 20);
  while (from < to) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), to - from));
    std::int64_t n = in.ReadSomeAt(buffer.data(), want, from);
    if (n <= 0) return false;
    if (!out.Write(std::string_view(buffer.data(), static_cast<std::size_t>(n)))) return false;
    from += static_cast<std::uint64_t>(n);
  }
  return true;
}

void SyncFolder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

}  // namespace vostek::platform
