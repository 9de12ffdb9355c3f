#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/file_copy.hpp"
#include "platform/paths.hpp"

namespace vostek::platform {
namespace {

CopyError Wrap(const char* what, const std::string& op, const std::string& path, int err) {
  std::string lower = std::strerror(err);
  if (!lower.empty()) lower[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(lower[0])));
  return CopyError{std::string(what) + ": " + op + " " + path + ": " + lower, err};
}

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

bool CopyError::Busy() const { return cause == ETXTBSY; }

CopyError CopyFileWithNewName(const std::string& source, const std::string& folder, const std::string& newName) {
  if (!MakeDirs(folder, 0777)) return Wrap("failed to create destination directory", "mkdir", folder, errno ? errno : EIO);
  Fd in;
  in.fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in.fd < 0) return Wrap("failed to open source file", "open", source, errno);
  struct stat st {};
  if (::fstat(in.fd, &st) != 0) return Wrap("failed to get source file info", "stat", source, errno);
  std::string dest = folder + "/" + newName;
  Fd out;
  out.fd = ::open(dest.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out.fd < 0) return Wrap("failed to create destination file", "open", dest, errno);
  char buf[1 << 16];
  while (true) {
    ssize_t n = ::read(in.fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Wrap("failed to copy file", "read", source, errno);
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(out.fd, buf + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return Wrap("failed to copy file", "write", dest, errno);
      done += w;
    }
  }
  if (::fchmod(out.fd, st.st_mode & 07777) != 0) return Wrap("failed to set file permissions", "chmod", dest, errno);
  return {};
}

}  // namespace vostek::platform
