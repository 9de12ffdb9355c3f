// The desktop services: whether a display is there, a question box, and opening an address with
// the user's default handler.
#pragma once
#include <string>

namespace vostek::platform {

// DISPLAY or WAYLAND_DISPLAY is set.
bool HasDisplay();

enum class BoxAnswer { Ok = 1, Cancel = 2, Other = 0 };

// A modal box with OK and Cancel (zenity, else kdialog) when a display is present; returns when
// the user has answered. Without a display or a dialog program the message is printed on the
// console and the answer is Cancel.
BoxAnswer ShowMessageBox(const std::string& message, const std::string& caption);

// Opens a web address (http or https only) with xdg-open and waits for xdg-open to end; what
// xdg-open prints is dropped. Empty on success, else the error.
std::string OpenAddress(const std::string& url);

}  // namespace vostek::platform
