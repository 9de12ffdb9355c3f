// Replacing a file's content so that a reader, or a crash, never meets a half-written file.
#pragma once
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace vostek {

// Writes to a temporary file beside the path, flushes it to the disk and renames it over the
// path, which then has exactly the permission `mode`. The error says which step failed and why;
// the old file is then untouched.
Error ReplaceFileContent(const std::string& path, std::string_view bytes, unsigned mode);

// ReplaceFileContent that says why it failed on the console and answers false.
bool WriteFileAtomically(const std::string& path, const std::string& bytes, unsigned mode);

}  // namespace vostek
