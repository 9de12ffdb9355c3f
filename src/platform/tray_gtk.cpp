#include "platform/tray.hpp"

#include <type_traits>

#include "platform/resources.hpp"
#include "platform/shared_library.hpp"

namespace vostek::platform {
namespace {

// The GTK and AppIndicator calls the tray needs.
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
    void* gtk = OpenLibrary("libgtk-3.so.0");
    void* ind = OpenLibrary("libayatana-appindicator3.so.1");
    if (!ind) ind = OpenLibrary("libappindicator3.so.1");
    if (!gtk || !ind) {
      error = !gtk ? "GTK 3 is not installed" : "no AppIndicator library (libayatana-appindicator3-1) is installed";
      return false;
    }
    bool ok = true;
    auto get = [&](auto& fn, void* lib, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(FindSymbol(lib, name));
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

Gtk* gtk = nullptr;  // loaded once, kept for the life of the process

void OnActivate(void*, void* entry) { static_cast<const TrayEntry*>(entry)->chosen(); }

void AddEntry(void* menu, const TrayEntry& entry) {
  void* item = gtk->menu_item_new_with_label(entry.title.c_str());
  gtk->widget_set_tooltip_text(item, entry.tooltip.c_str());
  gtk->signal_connect_data(item, "activate", reinterpret_cast<void (*)()>(OnActivate),
                           const_cast<TrayEntry*>(&entry), nullptr, 0);
  gtk->menu_shell_append(menu, item);
}

}  // namespace

bool PrepareTray(std::string& error) {
  if (gtk) return true;
  auto* loaded = new Gtk();
  if (!loaded->Load(error)) {
    delete loaded;
    return false;
  }
  gtk = loaded;
  return true;
}

bool RunTray(const TrayMenu& menu, std::string& error) {
  if (!gtk->init_check(nullptr, nullptr)) {
    error = "The display cannot be opened";
    return false;
  }
  // The product's own icon: found by name in the installed icon theme, and in the shipped views
  // (a build tree, or an icon theme that lacks it) through the extra search folder.
  const std::string iconFolder = ResourcePath("views/static/icons/64");
  void* indicator = gtk->indicator_new_with_path(menu.iconName.c_str(), menu.iconName.c_str(),
                                                 0 /* application status */, iconFolder.c_str());
  gtk->indicator_set_title(indicator, menu.title.c_str());
  void* items = gtk->menu_new();
  for (const auto& entry : menu.entries) AddEntry(items, entry);
  gtk->widget_show_all(items);
  gtk->indicator_set_menu(indicator, items);
  gtk->indicator_set_status(indicator, 1 /* active */);
  gtk->main();
  return true;
}

void CloseTray() {
  if (!gtk) return;
  // gtk_main_quit must run on the tray's own thread.
  gtk->idle_add(
      [](void*) -> int {
        gtk->main_quit();
        return 0;
      },
      nullptr);
}

}  // namespace vostek::platform
