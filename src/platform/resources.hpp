// Where the shipped files live: the page templates (views/) and the lookup and settings files
// (config/). They are found from the program's own location, never from the working folder, so
// that a menu entry, an autostart entry or a user in any folder starts the same manager.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace vostek::platform {

// The environment variable that names the folder outright (tests, a moved installation).
inline constexpr const char* kResourceDirVariable = "VOSTEK_RESOURCE_DIR";
// The folder below the installation prefix that holds views/ and config/.
inline constexpr const char* kInstalledResourceFolder = "share/vostek-proxy-manager";

// The folder for a program at exePath: the override when it is not empty; else as
// ResourceLayoutFor the program's folder says. On Linux: the folder above the program's own when
// that one holds views/ and config/ (a build tree: <root>/build/program); else
// <prefix>/share/vostek-proxy-manager for a program in <prefix>/bin.
std::string ResourceDirFor(const std::string& exePath, const std::string& override);

// This program's own file (/proc/self/exe; Windows: GetModuleFileNameW); empty when it cannot
// be read.
std::string OwnExecutablePath();

// Where a program in `programFolder` (whose parent is `above`) may find views/ and config/: the
// first of `tried` that holds both, else `otherwise`. Linux: the folder above (a build tree), else ../share/…; Windows: the
// program's own folder (an installed program), then the folder above (a build tree), else its own.
struct ResourceLayout {
  std::vector<std::string> tried;
  std::string otherwise;
};
ResourceLayout ResourceLayoutFor(const std::string& programFolder, const std::string& above);

// ResourceDirFor this program (/proc/self/exe) and VOSTEK_RESOURCE_DIR, resolved on first use and
// kept for the life of the process.
const std::string& ResourceDir();

// A shipped file or folder by its path below the resource folder ("config/language.json").
std::string ResourcePath(std::string_view relative);

}  // namespace vostek::platform
