// The icon in the desktop's notification area with its menu. On Linux a GTK AppIndicator, loaded
// while the program runs so that the program neither links against nor needs a desktop toolkit
// where it runs without one; on Windows Shell_NotifyIconW, its menu opened by either mouse button.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace vostek::platform {

struct TrayEntry {
  std::string title;
  std::string tooltip;  // where the desktop shows one for menu entries
  std::function<void()> chosen;  // runs on the tray's thread: hand long work to another
};

struct TrayMenu {
  std::string title;     // the icon's name and tooltip
  std::string iconName;  // the product's icon: found in the icon theme, else below views/static/icons
  std::vector<TrayEntry> entries;
};

// Loads what the tray needs; false with the reason when this desktop has nothing to show one
// with (no GTK, no AppIndicator library).
bool PrepareTray(std::string& error);

// Shows the icon and handles its menu on the calling thread until CloseTray; false at once, with
// the reason, when it cannot be shown (the display cannot be opened).
bool RunTray(const TrayMenu& menu, std::string& error);

// Takes the icon away and makes RunTray return; from any thread.
void CloseTray();

}  // namespace vostek::platform
