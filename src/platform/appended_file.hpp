// A file of lines kept open between appends and written through a gathered writer: a few lines
// per write, a moment after they are added, instead of opening, writing and closing the file for
// each line. Whatever reads the file has it write out first (Flush). It takes no lock of its own:
// its owner's lock guards it.
#pragma once
#include <chrono>
#include <string>
#include <string_view>

#include "platform/file.hpp"
#include "util/error.hpp"
#include "platform/gathered_writer.hpp"

namespace vostek {

class AppendedFile {
 public:
  AppendedFile() : out_(GatheredWriter::Make()) {}

  // Lets go of the file open until now and opens `path` for appending (made, readable by the
  // user alone, when missing); the error says why it could not.
  Error Open(const std::string& path);
  // Writes out what is held and closes the file.
  void LetGo();
  bool IsOpen() const { return !path_.empty(); }
  bool IsOpenOn(const std::string& path) const { return IsOpen() && path_ == path; }
  // Whether the open file is still the one under its name (neither deleted nor replaced). Looks
  // at most once per `every`, and answers yes in between.
  bool StillNamed(std::chrono::steady_clock::duration every = {});

  // Adds whole lines.
  void Append(std::string_view lines) { out_.Append(lines); }
  void Flush() { out_.Flush(); }

 private:
  GatheredWriter& out_;
  std::string path_;  // empty while no file is open
  platform::FileIdentity identity_;
  std::chrono::steady_clock::time_point lookedAt_;
};

}  // namespace vostek
