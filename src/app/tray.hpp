// The tray icon with its menu (Open, Help, Quit), or, without a display or a tray, a console
// line that says how to quit instead.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace vostek::app {

// The click loop: one click is handled at a time, on a thread of its own; a click that comes
// while another is being handled is dropped, not queued.
class TrayClicks {
 public:
  // True when the click was taken, false when it was dropped.
  bool Click(std::function<void()> action);
  // Blocks until no click is being handled.
  void WaitIdle();

 private:
  std::mutex mutex_;
  std::condition_variable idle_;
  bool busy_ = false;
};

// Waits 3 seconds, then opens the address with the default browser; the outcome goes to the
// console.
void OpenWebsiteUrl(const std::string& url);

// The help centre page: "/help/user_guide/164" below the configured site; empty when unset.
std::string HelpCenterPage();

// The page Help opens: the help centre page when its address is set, else the manager's own
// help page at the API port.
std::string HelpPage(std::int64_t apiPort);

// The product's icon by its name in the icon theme: the desktop entry and the tray both use it.
inline constexpr const char* kTrayIconName = "vostek-proxy-manager";

// Starts the tray on a thread of its own (or prints why there is none).
void StartTray(std::int64_t apiPort);

}  // namespace vostek::app
