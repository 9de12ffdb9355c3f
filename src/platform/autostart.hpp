// Starting the manager when the user logs in: an XDG autostart entry in the user's own
// configuration ($XDG_CONFIG_HOME/autostart, else ~/.config/autostart). The desktop starts every
// entry found there; the entry is the user's, so turning it off removes the file. On Windows the
// entry is a value of the user's Run key, HKCU\Software\Microsoft\Windows\CurrentVersion\Run,
// whose data is the program's quoted path; the template plays no part there.
#pragma once
#include <string>

#include "util/error.hpp"

namespace vostek::platform {

// $XDG_CONFIG_HOME/autostart/vostek-proxy-manager.desktop (or below ~/.config); on Windows the
// Run key's value, as regedit names it.
std::string AutostartEntryPath();

// The user's entry exists.
bool AutostartEnabled();

// The entry written from the template (a desktop entry) with its Exec line made to start this
// program by its full path, whatever folder the desktop starts it from.
std::string AutostartEntryFor(const std::string& templateText, const std::string& programPath);

// Writes the user's entry from the template (AutostartEntryFor this program), making the folder
// when missing; or removes it (a missing entry is already off).
Error EnableAutostart(const std::string& templateText);
Error DisableAutostart();

}  // namespace vostek::platform
