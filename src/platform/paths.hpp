// The user's folders: the profile (home) folder and the per-user configuration folder.
#pragma once
#include <string>

namespace vostek::platform {

// $HOME, else the password database's entry for this user; empty when neither is known.
std::string HomeDir();
// Folder for per-user secrets that must live outside the data folder.
std::string UserConfigDir();
// Creates the folder and its missing parents with the given mode; true when it exists afterwards.
bool MakeDirs(const std::string& path, unsigned mode);

}  // namespace vostek::platform
