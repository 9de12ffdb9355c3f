// The desktop services: whether a display is there, a question box, and opening an address with
// the user's default handler.
#pragma once
#include <string>

namespace vostek::platform {

// DISPLAY or WAYLAND_DISPLAY is set (Windows: the process runs on the user's desktop).
bool HasDisplay();

enum class BoxAnswer { Ok = 1, Cancel = 2, Other = 0 };

// A modal box with OK and Cancel (zenity, else kdialog; Windows: MessageBoxW) when a display is
// present; returns when
// the user has answered. Without a display or a dialog program the message is printed on the
// console and the answer is Cancel.
BoxAnswer ShowMessageBox(const std::string& message, const std::string& caption);

// Opens a web address (http or https only) with the user's default browser. Empty on success,
// else the error.
std::string OpenAddress(const std::string& url);
// The system's part of OpenAddress, for a web address: xdg-open, waited for, with what it prints
// dropped (Windows: ShellExecuteW).
std::string OpenWebPage(const std::string& url);

}  // namespace vostek::platform
