#include "util/console.hpp"

#include <unistd.h>

#include <atomic>
#include <mutex>

#include "util/text.hpp"

namespace vostek::console {
namespace {
std::mutex stdoutMutex;
std::mutex stderrMutex;
std::atomic<bool> logEnabled{true};

void WriteAll(int fd, const std::string& s) {
  const char* p = s.data();
  size_t left = s.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n <= 0) return;
    p += n;
    left -= static_cast<size_t>(n);
  }
}
}  // namespace

void Line(std::string_view text) {
  std::string line(text);
  line += '\n';
  std::lock_guard lock(stdoutMutex);
  WriteAll(STDOUT_FILENO, line);
}

void Print(std::string_view text) {
  std::string copy(text);
  std::lock_guard lock(stdoutMutex);
  WriteAll(STDOUT_FILENO, copy);
}

void Log(std::string_view text) {
  if (!logEnabled.load(std::memory_order_relaxed)) return;
  std::string line = text::LocalTime("%Y/%m/%d %H:%M:%S ");
  line += text;
  line += '\n';
  std::lock_guard lock(stderrMutex);
  WriteAll(STDERR_FILENO, line);
}

void DisableLog() { logEnabled = false; }

}  // namespace vostek::console
