// Reading a whole file into memory.
#pragma once
#include <string>

namespace vostek {

// Whole file as bytes; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& out);

}  // namespace vostek
