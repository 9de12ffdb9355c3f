#include "platform/read_whole_file.hpp"

#include "platform/file.hpp"

namespace vostek {

// Through the platform's files, which on Windows let the file be replaced while it is read.
bool ReadWholeFile(const std::string& path, std::string& out) {
  platform::File in = platform::File::Open(path, platform::OpenFor::Reading);
  if (!in.IsOpen()) return false;
  std::string bytes;
  if (auto size = in.Size()) bytes.reserve(static_cast<std::size_t>(*size));
  char buffer[64 * 1024];
  for (;;) {
    const std::int64_t n = in.Read(buffer, sizeof buffer);
    if (n < 0) return false;
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  out = std::move(bytes);
  return true;
}

}  // namespace vostek
