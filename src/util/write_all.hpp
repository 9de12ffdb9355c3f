// Writing a whole buffer to a descriptor, however many writes it takes, and copying part of a file.
#pragma once
#include <cstdint>
#include <string_view>

namespace vostek {

// Retries interrupted and partial writes; false when a write fails (errno tells why).
bool WriteAll(int fd, std::string_view bytes);

// Copies the bytes [from, to) of one file to the current end of another; false when a read or
// write fails or the source ends early.
bool CopyBytes(int in, std::uint64_t from, std::uint64_t to, int out);

}  // namespace vostek
