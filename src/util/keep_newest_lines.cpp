#include "util/keep_newest_lines.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "util/write_all.hpp"

namespace vostek {
namespace {

std::string Why() { return std::strerror(errno); }

// Where the newest keepLines complete lines start: after the line feed that ends the line before
// them (an unfinished last line is no line and stays). 0 when there are no more lines than that.
std::uint64_t StartOfNewestLines(int fd, std::uint64_t end, std::uint64_t keepLines) {
  std::vector<char> buffer(1 << 20);
  std::uint64_t seen = 0, at = end;
  while (at > 0) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), at));
    ssize_t n = ::pread(fd, buffer.data(), want, static_cast<off_t>(at - want));
    if (n != static_cast<ssize_t>(want)) return 0;
    for (std::size_t i = want; i-- > 0;) {
      if (buffer[i] == '\n' && ++seen == keepLines + 1) return at - want + i + 1;
    }
    at -= want;
  }
  return 0;
}

// The first line start at or after `from`.
std::uint64_t NextLineStart(int fd, std::uint64_t from, std::uint64_t end) {
  if (from == 0) return 0;
  std::vector<char> buffer(64 * 1024);
  for (std::uint64_t at = from - 1; at < end;) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), end - at));
    ssize_t n = ::pread(fd, buffer.data(), want, static_cast<off_t>(at));
    if (n <= 0) return end;
    if (const void* lf = std::memchr(buffer.data(), '\n', static_cast<std::size_t>(n)))
      return at + static_cast<std::uint64_t>(static_cast<const char*>(lf) - buffer.data()) + 1;
    at += static_cast<std::uint64_t>(n);
  }
  return end;
}

}  // namespace

Error KeepNewestLines(const std::string& path, std::uint64_t keepLines, std::uint64_t keepBytes,
                      std::mutex& appendMutex, const std::function<void()>& letGo) {
  if (keepLines == 0 && keepBytes == 0) return {};
  int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return errno == ENOENT ? Error() : Error("The file " + path + " could not be read: " + Why());
  struct stat s {};
  ::fstat(in, &s);
  const std::uint64_t end = static_cast<std::uint64_t>(s.st_size);
  std::uint64_t cut = 0;
  if (keepLines) cut = std::max(cut, StartOfNewestLines(in, end, keepLines));
  if (keepBytes && end > keepBytes) cut = std::max(cut, NextLineStart(in, end - keepBytes, end));
  if (cut == 0) {
    ::close(in);
    return {};
  }
  const std::string tmp = path + ".trim";
  int out = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, s.st_mode & 0777);
  auto fail = [&](const std::string& why) -> Error {
    ::close(in);
    if (out >= 0) ::close(out);
    ::unlink(tmp.c_str());
    return "The file " + path + " could not be trimmed: " + why;
  };
  if (out < 0 || !CopyBytes(in, cut, end, out)) return fail(Why());
  std::lock_guard lock(appendMutex);
  if (letGo) letGo();
  struct stat now {};
  if (::stat(path.c_str(), &now) != 0 || now.st_ino != s.st_ino || now.st_dev != s.st_dev)
    return fail("it was replaced meanwhile");
  if (!CopyBytes(in, end, static_cast<std::uint64_t>(now.st_size), out) || ::fdatasync(out) != 0) return fail(Why());
  if (::rename(tmp.c_str(), path.c_str()) != 0) return fail(Why());
  ::close(out);
  ::close(in);
  return {};
}

}  // namespace vostek
