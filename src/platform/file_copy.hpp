#pragma once
#include <string>

namespace vostek::platform {

struct CopyError {
  std::string message;  // "failed to create destination file: open …: text file busy"
  int cause = 0;        // errno of the wrapped cause
  bool Busy() const;    // the destination is a running executable
};

// Copies the file into the folder (made with its parents) under the new name, giving it the
// source's permission bits. Empty message on success.
CopyError CopyFileWithNewName(const std::string& source, const std::string& folder, const std::string& newName);

}  // namespace vostek::platform
