#include "util/read_whole_file.hpp"
#include "util/fs_path.hpp"

#include <fstream>
#include <sstream>

namespace vostek {

bool ReadWholeFile(const std::string& path, std::string& out) {
  std::ifstream in(PathOf(path), std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return !in.bad();
}

}  // namespace vostek
