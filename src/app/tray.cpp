#include "app/tray.hpp"

#include <chrono>
#include <thread>

#include "app/quit.hpp"
#include "core/settings.hpp"
#include "app/startup.hpp"
#include "platform/desktop.hpp"
#include "platform/resources.hpp"
#include "platform/shared_library.hpp"
#include "platform/console.hpp"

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

// The GTK and AppIndicator calls the tray needs, loaded when a display is there, so that the
// program neither links against nor needs a desktop toolkit where it runs without one.
struct Gtk {
  using Widget = void;
  int (*init_check)(int*, char***) = nullptr;
  Widget* (*menu_new)() = nullptr;
  Widget* (*menu_item_new_with_label)(const char*) = nullptr;
  void (*menu_shell_append)(Widget*, Widget*) = nullptr;
  void (*widget_show_all)(Widget*) = nullptr;
  void (*widget_set_tooltip_text)(Widget*, const char*) = nullptr;
  void (*main)() = nullptr;
  void (*main_quit)() = nullptr;
  unsigned long (*signal_connect_data)(void*, const char*, void (*)(), void*, void*, int) = nullptr;
  unsigned (*idle_add)(int (*)(void*), void*) = nullptr;
  void* (*indicator_new_with_path)(const char*, const char*, int, const char*) = nullptr;
  void (*indicator_set_status)(void*, int) = nullptr;
  void (*indicator_set_menu)(void*, Widget*) = nullptr;
  void (*indicator_set_title)(void*, const char*) = nullptr;

  bool Load(std::string& error) {
    void* gtk = platform::OpenLibrary("libgtk-3.so.0");
    void* ind = platform::OpenLibrary("libayatana-appindicator3.so.1");
    if (!ind) ind = platform::OpenLibrary("libappindicator3.so.1");
    if (!gtk || !ind) {
      error = !gtk ? "GTK 3 is not installed" : "no AppIndicator library (libayatana-appindicator3-1) is installed";
      return false;
    }
    bool ok = true;
    auto get = [&](auto& fn, void* lib, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(platform::FindSymbol(lib, name));
      if (!fn) {
        ok = false;
        error = std::string("missing ") + name;
      }
    };
    get(init_check, gtk, "gtk_init_check");
    get(menu_new, gtk, "gtk_menu_new");
    get(menu_item_new_with_label, gtk, "gtk_menu_item_new_with_label");
    get(menu_shell_append, gtk, "gtk_menu_shell_append");
    get(widget_show_all, gtk, "gtk_widget_show_all");
    get(widget_set_tooltip_text, gtk, "gtk_widget_set_tooltip_text");
    get(main, gtk, "gtk_main");
    get(main_quit, gtk, "gtk_main_quit");
    get(signal_connect_data, nullptr, "g_signal_connect_data");
    get(idle_add, nullptr, "g_idle_add");
    get(indicator_new_with_path, ind, "app_indicator_new_with_path");
    get(indicator_set_status, ind, "app_indicator_set_status");
    get(indicator_set_menu, ind, "app_indicator_set_menu");
    get(indicator_set_title, ind, "app_indicator_set_title");
    return ok;
  }
};

struct TrayState {
  Gtk gtk;
  TrayClicks clicks;
  std::int64_t apiPort = 9966;
};

TrayState* tray = nullptr;

void CloseTray() {
  if (!tray) return;
  // gtk_main_quit must run on the tray's own thread.
  tray->gtk.idle_add(
      [](void*) -> int {
        tray->gtk.main_quit();
        return 0;
      },
      nullptr);
}

void OnOpen(void*, void*) {
  tray->clicks.Click([] {
    console::Line("Open clicked");
    OpenUrl(tray->apiPort);
  });
}

void OnHelp(void*, void*) {
  tray->clicks.Click([] {
    console::Line("Help clicked");
    OpenWebsiteUrl(HelpPage(tray->apiPort));
  });
}

void OnQuit(void*, void*) {
  tray->clicks.Click([] {
    console::Line("Quit clicked");
    CloseTray();
    Quit();
  });
}

void AddEntry(void* menu, const char* title, const char* tooltip, void (*handler)(void*, void*)) {
  Gtk& g = tray->gtk;
  void* item = g.menu_item_new_with_label(title);
  g.widget_set_tooltip_text(item, tooltip);
  g.signal_connect_data(item, "activate", reinterpret_cast<void (*)()>(handler), nullptr, nullptr, 0);
  g.menu_shell_append(menu, item);
}

void RunTray() {
  Gtk& g = tray->gtk;
  if (!g.init_check(nullptr, nullptr)) {
    console::Line("The display cannot be opened: no tray icon; press Ctrl+C to quit");
    return;
  }
  // onReady: the icon, its tooltip and the three entries.
  // The product's own icon: found by name in the installed icon theme, and in the shipped views
  // (a build tree, or an icon theme that lacks it) through the extra search folder.
  const std::string iconFolder = platform::ResourcePath("views/static/icons/64");
  void* indicator =
      g.indicator_new_with_path("vostek-proxy-manager", kTrayIconName, 0 /* application status */, iconFolder.c_str());
  g.indicator_set_title(indicator, "Vostek Proxy Manager");
  void* menu = g.menu_new();
  AddEntry(menu, "Open", "Open the Vostek Proxy Manager", OnOpen);
  AddEntry(menu, "Help", "Jump to help center", OnHelp);
  AddEntry(menu, "Quit", "Quit the Vostek Proxy Manager", OnQuit);
  g.widget_show_all(menu);
  g.indicator_set_menu(indicator, menu);
  g.indicator_set_status(indicator, 1 /* active */);
  g.main();
  // onExit
  console::Log("Exiting application");
}

}  // namespace

void StartTray(std::int64_t apiPort) {
  if (!platform::HasDisplay()) {
    console::Line("No display: running without a tray icon; press Ctrl+C (or send SIGTERM) to quit");
    return;
  }
  auto* state = new TrayState();  // lives as long as the process
  state->apiPort = apiPort;
  std::string error;
  if (!state->gtk.Load(error)) {
    console::Line("No tray icon (" + error + "); press Ctrl+C (or send SIGTERM) to quit");
    delete state;
    return;
  }
  tray = state;
  std::thread(RunTray).detach();
}

}  // namespace vostek::app
