#include "app/tray.hpp"

#include <chrono>
#include <thread>
#include <vector>

#include "app/quit.hpp"
#include "core/settings.hpp"
#include "app/startup.hpp"
#include "platform/desktop.hpp"
#include "platform/console.hpp"
#include "platform/tray.hpp"

namespace vostek::app {

bool TrayClicks::Click(std::function<void()> action) {
  {
    std::lock_guard lock(mutex_);
    if (busy_) return false;
    busy_ = true;
  }
  std::thread([this, action = std::move(action)] {
    action();
    std::lock_guard lock(mutex_);
    busy_ = false;
    idle_.notify_all();
  }).detach();
  return true;
}

void TrayClicks::WaitIdle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return !busy_; });
}

void OpenWebsiteUrl(const std::string& url) {
  std::this_thread::sleep_for(std::chrono::seconds(3));
  std::string failed = platform::OpenAddress(url);
  console::Line(failed.empty() ? "<nil>" : failed);
}

std::string HelpCenterPage() {
  std::string base = core::GetSettings().helpCenterUrl;
  if (base.empty()) return {};
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + "/help/user_guide/164";
}

std::string HelpPage(std::int64_t apiPort) {
  std::string centre = HelpCenterPage();
  if (!centre.empty()) return centre;
  return "http://127.0.0.1:" + std::to_string(apiPort) + "/Dashboard/UserFeedback";
}

namespace {

TrayClicks* clicks = nullptr;  // made by StartTray, lives as long as the process
std::int64_t trayApiPort = 9966;

std::vector<platform::TrayEntry> Entries() {
  return {
      {"Open", "Open the Vostek Proxy Manager",
       [] {
         clicks->Click([] {
           console::Line("Open clicked");
           OpenUrl(trayApiPort);
         });
       }},
      {"Help", "Jump to help center",
       [] {
         clicks->Click([] {
           console::Line("Help clicked");
           OpenWebsiteUrl(HelpPage(trayApiPort));
         });
       }},
      {"Quit", "Quit the Vostek Proxy Manager",
       [] {
         clicks->Click([] {
           console::Line("Quit clicked");
           platform::CloseTray();
           Quit();
         });
       }},
  };
}

void RunTray() {
  // onReady: the icon, its tooltip and the three entries.
  const platform::TrayMenu menu{"Vostek Proxy Manager", kTrayIconName, Entries()};
  std::string error;
  if (!platform::RunTray(menu, error)) {
    console::Line(error + ": no tray icon; press Ctrl+C to quit");
    return;
  }
  // onExit
  console::Log("Exiting application");
}

}  // namespace

void StartTray(std::int64_t apiPort) {
  if (!platform::HasDisplay()) {
    console::Line("No display: running without a tray icon; press Ctrl+C (or send SIGTERM) to quit");
    return;
  }
  std::string error;
  if (!platform::PrepareTray(error)) {
    console::Line("No tray icon (" + error + "); press Ctrl+C (or send SIGTERM) to quit");
    return;
  }
  trayApiPort = apiPort;
  clicks = new TrayClicks();
  std::thread(RunTray).detach();
}

}  // namespace vostek::app
