// The user's folders: the profile (home) folder, the Documents folder and the per-user
// configuration folder. Paths are UTF-8 with '/' between their parts on every system.
#pragma once
#include <string>

namespace vostek::platform {

// $HOME, else the password database's entry for this user; empty when neither is known.
// (Windows: the user's profile folder; %VOSTEK_HOME% when set, which then stands for the profile
// in the two folders below too, so that a test or a second copy keeps apart from the user's data.)
std::string HomeDir();
// The user's Documents folder, below which the data folder lives: $HOME/Documents (Windows: the
// Documents known folder, wherever the user moved it).
std::string DocumentsDir();
// Folder for per-user settings and secrets that must live outside the data folder:
// $XDG_CONFIG_HOME/vostek-proxy-manager (Windows: below the roaming application data folder).
std::string UserConfigDir();
// Creates the folder and its missing parents with the given mode (no meaning on Windows, where
// the new folder takes its parent's access list); true when it exists afterwards.
bool MakeDirs(const std::string& path, unsigned mode);

}  // namespace vostek::platform
