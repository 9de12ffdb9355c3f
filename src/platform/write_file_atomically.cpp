#include "platform/write_file_atomically.hpp"

#include <atomic>
#include <filesystem>
#include <system_error>

#include "platform/console.hpp"
#include "platform/file.hpp"
#include "platform/process.hpp"
#include "util/fs_path.hpp"

namespace vostek {

Error ReplaceFileContent(const std::string& path, std::string_view bytes, unsigned mode) {
  namespace fs = std::filesystem;
  static std::atomic<unsigned> sequence{0};
  std::string tmp = path + ".tmp-" + std::to_string(platform::OwnProcessId()) + "-" + std::to_string(sequence++);
  platform::File file = platform::File::Open(tmp, platform::OpenFor::Rewriting, mode);
  if (!file.IsOpen()) return "open " + tmp + ": " + platform::LastSystemError();
  bool ok = file.SetMode(mode) && file.Write(bytes) && file.Sync();
  std::string why = ok ? "" : platform::LastSystemError();
  file.Close();
  if (ok && !platform::MoveOver(tmp, path)) {
    ok = false;
    why = platform::LastSystemError();
  }
  if (!ok) {
    std::error_code ec;
    fs::remove(PathOf(tmp), ec);
    return "write " + path + ": " + why;
  }
  // Make the rename itself durable.
  size_t slash = path.find_last_of('/');
  platform::SyncFolder(slash == std::string::npos ? "." : path.substr(0, slash));
  return {};
}

bool WriteFileAtomically(const std::string& path, const std::string& bytes, unsigned mode) {
  Error e = ReplaceFileContent(path, bytes, mode);
  if (e) console::Line("write file error: " + e.Message());
  return !e;
}

}  // namespace vostek
