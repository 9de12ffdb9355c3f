// Replacing a file's content so that a reader, or a crash, never meets a half-written file.
#pragma once
#include <string>

namespace vostek {

// Writes to a temporary file beside the path, flushes it to the disk and renames it over the path;
// false (with a console line saying why) when any step fails, the old file then untouched.
bool WriteFileAtomically(const std::string& path, const std::string& bytes, unsigned mode);

}  // namespace vostek
