// Paths are UTF-8 text throughout the program. std::filesystem reads a plain char string in the
// system's narrow code page, which on Windows is not UTF-8; these say the encoding outright, so a
// name with letters outside ASCII means the same file everywhere.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace vostek {

inline std::filesystem::path PathOf(std::string_view utf8) {
  return std::filesystem::path(std::u8string_view(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

// The path as UTF-8 text with '/' between its parts, as the program writes paths everywhere.
inline std::string TextOf(const std::filesystem::path& path) {
  const std::u8string text = path.generic_u8string();
  return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

}  // namespace vostek
