// Files through the system's handles. Every file is opened with read, write and delete sharing,
// so that a file this program holds open (a log being appended to) can still be read, trimmed
// and replaced by a rename, as on Linux. The permission `mode` has no meaning here: a file made
// below the user's profile takes that folder's access list, which admits the user alone.
#include "platform/file.hpp"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/wide_text_win.hpp"

namespace vostek::platform {
namespace {

HANDLE H(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
std::intptr_t Number(HANDLE handle) { return reinterpret_cast<std::intptr_t>(handle); }

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

struct Access {
  DWORD rights;
  DWORD creation;
};

// Appending handles hold FILE_APPEND_DATA without FILE_WRITE_DATA: each write then goes to the
// end of the file, whatever another writer added, as O_APPEND does.
// Every handle may read the attributes: its identity and size are read through it.
Access AccessFor(OpenFor how) {
  constexpr DWORD kAttributes = FILE_READ_ATTRIBUTES;
  switch (how) {
    case OpenFor::Reading: return {GENERIC_READ | kAttributes, OPEN_EXISTING};
    case OpenFor::Appending: return {FILE_APPEND_DATA | SYNCHRONIZE | kAttributes, OPEN_ALWAYS};
    case OpenFor::ReadingAppending: return {GENERIC_READ | FILE_APPEND_DATA | kAttributes, OPEN_ALWAYS};
    case OpenFor::Updating: return {GENERIC_READ | GENERIC_WRITE | kAttributes, OPEN_ALWAYS};
    case OpenFor::Rewriting: return {GENERIC_WRITE | kAttributes, CREATE_ALWAYS};
    case OpenFor::Overwriting: return {GENERIC_WRITE | kAttributes, TRUNCATE_EXISTING};
  }
  return {GENERIC_READ | kAttributes, OPEN_EXISTING};
}

// 100-nanosecond steps from 1601 to 1970.
constexpr std::int64_t kEpochDifference = 116444736000000000LL;

std::uint64_t Join(DWORD high, DWORD low) { return (static_cast<std::uint64_t>(high) << 32) | low; }

FileStatus StatusFrom(const BY_HANDLE_FILE_INFORMATION& info) {
  const bool folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  const auto written =
      static_cast<std::int64_t>(Join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime));
  return {{info.dwVolumeSerialNumber, Join(info.nFileIndexHigh, info.nFileIndexLow)},
          !folder && (info.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) == 0,
          folder,
          Join(info.nFileSizeHigh, info.nFileSizeLow),
          (written - kEpochDifference) * 100};
}

std::optional<FileStatus> StatusOfHandle(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info)) return std::nullopt;
  return StatusFrom(info);
}

// Output to a console is UTF-8, as every text of the program is.
void ConsoleSpeaksUtf8() {
  static std::once_flag once;
  std::call_once(once, [] { ::SetConsoleOutputCP(CP_UTF8); });
}

// The standard handle; none for a program without a console (started from the desktop), whose
// writes are then dropped.
std::intptr_t Standard(DWORD which) {
  ConsoleSpeaksUtf8();
  HANDLE h = ::GetStdHandle(which);
  return h == nullptr ? -1 : Number(h);
}

}  // namespace

std::string LastSystemError() { return SystemErrorText(::GetLastError()); }

std::optional<FileStatus> StatusOf(const std::string& path) {
  // No access rights: only the attributes are read, which any sharing allows. Folders need the
  // backup flag to be opened at all.
  HANDLE h = ::CreateFileW(Wide(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  auto status = StatusOfHandle(h);
  ::CloseHandle(h);
  return status;
}

File File::Open(const std::string& path, OpenFor how, unsigned) {
  const Access a = AccessFor(how);
  HANDLE h =
      ::CreateFileW(Wide(path).c_str(), a.rights, kShareAll, nullptr, a.creation, FILE_ATTRIBUTE_NORMAL, nullptr);
  return File(Number(h), true);
}

File File::StandardOutput() { return File(Standard(STD_OUTPUT_HANDLE), false); }
File File::StandardError() { return File(Standard(STD_ERROR_HANDLE), false); }

void File::Close() {
  if (handle_ != kNone && owned_) ::CloseHandle(H(handle_));
  handle_ = kNone;
}

namespace {

// ReadFile and WriteFile take at most 4 GiB - 1 at once.
DWORD Chunk(std::size_t size) { return static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30)); }

OVERLAPPED At(std::uint64_t offset) {
  OVERLAPPED o{};
  o.Offset = static_cast<DWORD>(offset);
  o.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return o;
}

}  // namespace

std::int64_t File::Read(void* into, std::size_t size) {
  DWORD n = 0;
  if (!::ReadFile(H(handle_), into, Chunk(size), &n, nullptr)) {
    // The writing end of a pipe closed: the end of what it sends.
    return ::GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
  }
  return n;
}

// A read at an offset on a handle opened for synchronous use also moves the handle's position;
// nothing here mixes reads at the position with reads at offsets on one file.
std::int64_t File::ReadSomeAt(void* into, std::size_t size, std::uint64_t offset) const {
  OVERLAPPED at = At(offset);
  DWORD n = 0;
  if (!::ReadFile(H(handle_), into, Chunk(size), &n, &at)) return ::GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
  return n;
}

bool File::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD n = 0;
    if (!::WriteFile(H(handle_), bytes.data(), Chunk(bytes.size()), &n, nullptr) || n == 0) return false;
    bytes.remove_prefix(n);
  }
  return true;
}

bool File::WriteAt(const void* bytes, std::size_t size, std::uint64_t offset) {
  const auto* p = static_cast<const char*>(bytes);
  for (std::size_t done = 0; done < size;) {
    OVERLAPPED at = At(offset + done);
    DWORD n = 0;
    if (!::WriteFile(H(handle_), p + done, Chunk(size - done), &n, &at) || n == 0) return false;
    done += n;
  }
  return true;
}

std::optional<FileStatus> File::Status() const { return StatusOfHandle(H(handle_)); }

bool File::Sync() { return ::FlushFileBuffers(H(handle_)) != 0; }

bool File::SetMode(unsigned) { return true; }

// A rename is made durable by MoveOver itself (write-through).
void SyncFolder(const std::string&) {}

namespace {

// The full path in the system's own form, with backslashes.
std::wstring FullPath(const std::string& path) {
  std::wstring wide = Wide(path);
  for (wchar_t& c : wide) {
    if (c == L'/') c = L'\\';
  }
  const DWORD n = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (n == 0) return wide;
  std::wstring full(n, L'\0');
  const DWORD written = ::GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
  if (written == 0 || written >= n) return wide;
  full.resize(written);
  return full;
}

// FileRenameInfoEx, which some headers only name for later Windows 10 releases than the one the
// program is built for; the call says so at run time where it is missing.
constexpr auto kRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);

// A rename with POSIX semantics (Windows 10 1607 and later, on NTFS): the name moves over a file
// that others hold open, as long as they let it be deleted, which every file of ours does. Those
// holders keep reading the old file, as on Linux.
bool RenamePosix(const std::wstring& from, const std::wstring& to) {
  HANDLE h = ::CreateFileW(from.c_str(), DELETE | SYNCHRONIZE, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const std::size_t nameBytes = to.size() * sizeof(wchar_t);
  std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + nameBytes);
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->Flags = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(nameBytes);
  std::memcpy(info->FileName, to.data(), nameBytes);
  const bool ok =
      ::SetFileInformationByHandle(h, kRenameInfoEx, info, static_cast<DWORD>(buffer.size())) && ::FlushFileBuffers(h);
  const DWORD failure = ::GetLastError();
  ::CloseHandle(h);
  ::SetLastError(failure);
  return ok;
}

// Where POSIX renames are missing (older systems, other file systems, Wine) a name cannot be
// moved over a file that is open. The open file's own name can still be moved: it goes aside
// under a name of its own, the new file takes the name, and the old one is deleted once its last
// holder lets go. For that moment the name is missing, so this is the last resort only.
// A folder by the target's name is never moved aside: it is not ours to replace.
bool MoveAside(const std::wstring& source, const std::wstring& target) {
  const DWORD attributes = ::GetFileAttributesW(target.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  static std::atomic<unsigned> sequence{0};
  const std::wstring aside =
      target + L".replaced-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(sequence++);
  if (!::MoveFileExW(target.c_str(), aside.c_str(), MOVEFILE_WRITE_THROUGH)) return false;
  if (!::MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
    const DWORD failure = ::GetLastError();
    ::MoveFileExW(aside.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH);
    ::SetLastError(failure);
    return false;
  }
  ::DeleteFileW(aside.c_str());
  return true;
}

}  // namespace

bool MoveOver(const std::string& from, const std::string& to) {
  const std::wstring source = FullPath(from), target = FullPath(to);
  if (RenamePosix(source, target)) return true;
  if (::MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
  const DWORD failure = ::GetLastError();
  if ((failure == ERROR_ACCESS_DENIED || failure == ERROR_SHARING_VIOLATION) && MoveAside(source, target)) return true;
  ::SetLastError(failure);
  return false;
}

}  // namespace vostek::platform
