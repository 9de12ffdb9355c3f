// Files opened by name and read or written at an offset or at their end, and which file a name
// stands for. The rest of the program reaches the disk through these (or through std::filesystem
// where that says all), never through the system's own calls.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vostek::platform {

// Which file a name stands for. The same name with another identity is another file: the one that
// was there was replaced or deleted and made anew.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  bool operator==(const FileIdentity&) const = default;
};

// What one look at a name finds.
struct FileStatus {
  FileIdentity identity;
  bool regular = false;  // a plain file, not a folder or anything else
  bool folder = false;
  std::uint64_t size = 0;
  std::int64_t changedNs = 0;  // when its content last changed, in nanoseconds of the system clock
};

// What is at `path`; none when nothing is (or it cannot be looked at).
std::optional<FileStatus> StatusOf(const std::string& path);
// The identity of the regular file at `path`; none when there is none.
std::optional<FileIdentity> IdentityOf(const std::string& path);
// Whether `path` still names the file `identity` stands for (neither deleted nor replaced).
bool StillNamed(const std::string& path, const FileIdentity& identity);

enum class OpenFor {
  Reading,
  Appending,         // writes go to the end; made when missing
  ReadingAppending,  // as Appending, and readable at offsets
  Updating,          // read and written at offsets; made when missing
  Rewriting,         // write only, emptied first; made when missing
  Overwriting,       // write only, emptied first; must exist
};

// An open file, closed when this is destroyed. Failures answer false (or -1, or none); the
// reason is LastSystemError() on the same thread right after. Nothing throws. Reads at an offset
// are const: several threads may read one file at once.
class File {
 public:
  File() = default;
  // `mode` is the permission a file made here gets (the user alone unless said otherwise).
  static File Open(const std::string& path, OpenFor how, unsigned mode = 0600);
  // The process's standard output and error, written through but never closed.
  static File StandardOutput();
  static File StandardError();

  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() { Close(); }

  bool IsOpen() const { return handle_ != kNone; }

  // Up to `size` bytes from the current position; 0 at the end, -1 on failure.
  std::int64_t Read(void* into, std::size_t size);
  // Up to `size` bytes from `offset`; 0 at the end, -1 on failure.
  std::int64_t ReadSomeAt(void* into, std::size_t size, std::uint64_t offset) const;
  // Exactly `size` bytes from `offset`; false when the file ends before or a read fails.
  bool ReadAt(void* into, std::size_t size, std::uint64_t offset) const;
  // All of `bytes`, however many writes that takes.
  bool Write(std::string_view bytes);
  bool WriteAt(const void* bytes, std::size_t size, std::uint64_t offset);
  std::optional<FileStatus> Status() const;
  std::optional<std::uint64_t> Size() const;
  std::optional<FileIdentity> Identity() const;
  // The file's content on the disk before this returns.
  bool Sync();
  // Sets the permission bits whatever the process's file-creation mask let through.
  bool SetMode(unsigned mode);
  void Close();

 private:
  // The system's handle as a number: a descriptor on Linux, a HANDLE on Windows; -1 is none
  // on both (INVALID_HANDLE_VALUE).
  static constexpr std::intptr_t kNone = -1;
  explicit File(std::intptr_t handle, bool owned) : handle_(handle), owned_(owned) {}

  std::intptr_t handle_ = kNone;
  bool owned_ = true;
};

// Copies the bytes [from, to) of `in` to the end of `out`; false when a read or write fails or
// `in` ends early.
bool CopyBytes(const File& in, std::uint64_t from, std::uint64_t to, File& out);

// Makes a rename or a deletion in `folder` itself durable.
void SyncFolder(const std::string& folder);

// Renames `from` to `to` in one step, replacing a file already there (also one held open by a
// reader of this program); false when it could not, with LastSystemError() saying why.
bool MoveOver(const std::string& from, const std::string& to);

// The text of this thread's last failed system call, for messages.
std::string LastSystemError();

}  // namespace vostek::platform
