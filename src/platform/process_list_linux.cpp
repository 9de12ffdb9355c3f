#include <dirent.h>
#include <unistd.h>

#include <climits>
#include <fstream>

#include "platform/process_list.hpp"

namespace vostek::platform {

std::set<std::string> RunningProcessNames() {
  std::set<std::string> names;
  DIR* proc = ::opendir("/proc");
  if (!proc) return names;
  while (dirent* e = ::readdir(proc)) {
    std::string pid = e->d_name;
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream comm("/proc/" + pid + "/comm");
    std::string name;
    if (std::getline(comm, name) && !name.empty()) names.insert(name);
    // The command name is cut to 15 bytes; the executable's own name is not.
    char buf[PATH_MAX];
    ssize_t n = ::readlink(("/proc/" + pid + "/exe").c_str(), buf, sizeof buf - 1);
    if (n > 0) {
      std::string exe(buf, static_cast<size_t>(n));
      const std::string deleted = " (deleted)";
      if (exe.size() > deleted.size() && exe.compare(exe.size() - deleted.size(), deleted.size(), deleted) == 0) {
        exe.resize(exe.size() - deleted.size());
      }
      size_t slash = exe.find_last_of('/');
      names.insert(slash == std::string::npos ? exe : exe.substr(slash + 1));
    }
  }
  ::closedir(proc);
  return names;
}

}  // namespace vostek::platform
