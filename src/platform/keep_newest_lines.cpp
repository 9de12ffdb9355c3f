#include "platform/keep_newest_lines.hpp"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/file.hpp"
#include "util/fs_path.hpp"

namespace vostek {
namespace {

using platform::File;

// Where the newest keepLines complete lines start: after the line feed that ends the line before
// them (an unfinished last line is no line and stays). 0 when there are no more lines than that.
std::uint64_t StartOfNewestLines(File& in, std::uint64_t end, std::uint64_t keepLines) {
  std::vector<char> buffer(1 << 20);
  std::uint64_t seen = 0, at = end;
  while (at > 0) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), at));
    if (in.ReadSomeAt(buffer.data(), want, at - want) != static_cast<std::int64_t>(want)) return 0;
    for (std::size_t i = want; i-- > 0;) {
      if (buffer[i] == '\n' && ++seen == keepLines + 1) return at - want + i + 1;
    }
    at -= want;
  }
  return 0;
}

// The first line start at or after `from`.
std::uint64_t NextLineStart(File& in, std::uint64_t from, std::uint64_t end) {
  if (from == 0) return 0;
  std::vector<char> buffer(64 * 1024);
  for (std::uint64_t at = from - 1; at < end;) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), end - at));
    std::int64_t n = in.ReadSomeAt(buffer.data(), want, at);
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
  namespace fs = std::filesystem;
  std::error_code ec;
  File in = File::Open(path, platform::OpenFor::Reading);
  if (!in.IsOpen()) {
    const std::string why = platform::LastSystemError();
    return !fs::exists(PathOf(path), ec) && !ec ? Error() : Error("The file " + path + " could not be read: " + why);
  }
  const auto identity = in.Identity();
  const std::uint64_t end = in.Size().value_or(0);
  std::uint64_t cut = 0;
  if (keepLines) cut = std::max(cut, StartOfNewestLines(in, end, keepLines));
  if (keepBytes && end > keepBytes) cut = std::max(cut, NextLineStart(in, end - keepBytes, end));
  if (cut == 0) return {};
  const std::string tmp = path + ".trim";
  const auto perms = fs::status(PathOf(path), ec).permissions();
  File out = File::Open(tmp, platform::OpenFor::Rewriting, static_cast<unsigned>(perms) & 0777u);
  // `why` is taken before the clean-up, which may fail in its own way.
  auto fail = [&](const std::string& why) -> Error {
    out.Close();
    fs::remove(PathOf(tmp), ec);
    return "The file " + path + " could not be trimmed: " + why;
  };
  if (!out.IsOpen()) return fail(platform::LastSystemError());
  if (!CopyBytes(in, cut, end, out)) return fail(platform::LastSystemError());
  std::lock_guard lock(appendMutex);
  if (letGo) letGo();
  if (!identity || !platform::StillNamed(path, *identity)) return fail("it was replaced meanwhile");
  const auto now = in.Size();
  if (!now || !CopyBytes(in, end, *now, out) || !out.Sync()) return fail(platform::LastSystemError());
  if (!platform::MoveOver(tmp, path)) return fail(platform::LastSystemError());
  return {};
}

}  // namespace vostek
