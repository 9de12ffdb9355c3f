// The parts of files that are the same on every system, built on the system's own calls.
#include "platform/file.hpp"

#include <algorithm>
#include <utility>
#include <vector>

namespace vostek::platform {

std::optional<FileIdentity> IdentityOf(const std::string& path) {
  auto status = StatusOf(path);
  if (!status || !status->regular) return std::nullopt;
  return status->identity;
}

bool StillNamed(const std::string& path, const FileIdentity& identity) { return IdentityOf(path) == identity; }

File::File(File&& other) noexcept : handle_(std::exchange(other.handle_, kNone)), owned_(other.owned_) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, kNone);
    owned_ = other.owned_;
  }
  return *this;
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

}  // namespace vostek::platform
