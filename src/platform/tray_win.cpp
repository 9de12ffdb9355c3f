// The notification-area icon through Shell_NotifyIconW. A hidden window of the tray's thread
// receives the icon's mouse messages; its menu is a popup menu opened where the pointer is.
#include "platform/tray.hpp"

#include <windows.h>
#include <shellapi.h>

#include <atomic>

#include "platform/file.hpp"
#include "platform/resources.hpp"
#include "platform/wide_text_win.hpp"

namespace vostek::platform {
namespace {

constexpr UINT kIconMessage = WM_APP + 1;
constexpr UINT kIconId = 1;
constexpr UINT kFirstCommand = 100;
constexpr const wchar_t* kWindowClass = L"VostekProxyManagerTray";

std::atomic<HWND> trayWindow{nullptr};

struct Shown {
  const TrayMenu* menu = nullptr;
  HICON icon = nullptr;
  UINT taskbarCreated = 0;  // sent to every top-level window when the taskbar starts again
};
Shown shown;  // used by the tray's thread alone

std::string ReadAll(const std::string& path) {
  File in = File::Open(path, OpenFor::Reading);
  std::string bytes;
  char buf[8192];
  for (std::int64_t n; (n = in.Read(buf, sizeof buf)) > 0;) bytes.append(buf, static_cast<std::size_t>(n));
  return bytes;
}

// The product's icon from the shipped PNG nearest the small-icon size (Windows reads PNG icon
// images since Vista); else the program's own icon; else the system's application icon.
HICON LoadTrayIcon(const std::string& name) {
  const int size = ::GetSystemMetrics(SM_CXSMICON);
  const int folder = size <= 16 ? 16 : size <= 24 ? 24 : size <= 32 ? 32 : 48;
  std::string png = ReadAll(ResourcePath("views/static/icons/" + std::to_string(folder) + "/" + name + ".png"));
  if (!png.empty()) {
    HICON icon = ::CreateIconFromResourceEx(reinterpret_cast<BYTE*>(png.data()), static_cast<DWORD>(png.size()), TRUE,
                                            0x00030000, size, size, LR_DEFAULTCOLOR);
    if (icon) return icon;
  }
  if (HICON own = ::LoadIconW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1))) return own;
  return ::LoadIconW(nullptr, MAKEINTRESOURCEW(32512));  // IDI_APPLICATION
}

NOTIFYICONDATAW IconData(HWND window) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = window;
  data.uID = kIconId;
  return data;
}

bool AddIcon(HWND window) {
  NOTIFYICONDATAW data = IconData(window);
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP;
  data.uCallbackMessage = kIconMessage;
  data.hIcon = shown.icon;
  const std::wstring tip = Wide(shown.menu->title);
  ::lstrcpynW(data.szTip, tip.c_str(), static_cast<int>(std::size(data.szTip)));
  if (!::Shell_NotifyIconW(NIM_ADD, &data)) return false;
  data.uVersion = NOTIFYICON_VERSION_4;
  ::Shell_NotifyIconW(NIM_SETVERSION, &data);
  return true;
}

void ShowMenu(HWND window, int x, int y) {
  HMENU popup = ::CreatePopupMenu();
  if (!popup) return;
  const auto& entries = shown.menu->entries;
  for (std::size_t i = 0; i < entries.size(); ++i)
    ::AppendMenuW(popup, MF_STRING, kFirstCommand + i, Wide(entries[i].title).c_str());
  // Without the foreground the menu would stay open when the user clicks elsewhere.
  ::SetForegroundWindow(window);
  const UINT chosen = ::TrackPopupMenuEx(popup, TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY | TPM_BOTTOMALIGN,
                                         x, y, window, nullptr);
  ::PostMessageW(window, WM_NULL, 0, 0);
  ::DestroyMenu(popup);
  if (chosen >= kFirstCommand && chosen < kFirstCommand + entries.size()) entries[chosen - kFirstCommand].chosen();
}

LRESULT CALLBACK TrayWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kIconMessage) {
    // With version 4 the event is in the low word of lParam and the pointer in wParam.
    switch (LOWORD(lParam)) {
      case WM_CONTEXTMENU:
      case NIN_SELECT:
      case NIN_KEYSELECT:
        ShowMenu(window, static_cast<short>(LOWORD(wParam)), static_cast<short>(HIWORD(wParam)));
        break;
      default: break;
    }
    return 0;
  }
  if (shown.taskbarCreated != 0 && message == shown.taskbarCreated) {
    AddIcon(window);
    return 0;
  }
  switch (message) {
    case WM_CLOSE: ::DestroyWindow(window); return 0;
    case WM_DESTROY: {
      NOTIFYICONDATAW data = IconData(window);
      ::Shell_NotifyIconW(NIM_DELETE, &data);
      trayWindow = nullptr;
      ::PostQuitMessage(0);
      return 0;
    }
    default: return ::DefWindowProcW(window, message, wParam, lParam);
  }
}

// Why the tray's window could not be made, from the system's last error; Wine without a display
// fails without setting one, and "(Success.)" would only confuse.
std::string WindowError() {
  const DWORD code = ::GetLastError();
  std::string text = "The tray's window cannot be made";
  return code == 0 ? text : text + " (" + SystemErrorText(code) + ")";
}

}  // namespace

bool PrepareTray(std::string&) { return true; }

bool RunTray(const TrayMenu& menu, std::string& error) {
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = TrayWindowProc;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = kWindowClass;
  if (!::RegisterClassExW(&windowClass) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    error = WindowError();
    return false;
  }
  shown.menu = &menu;
  shown.icon = LoadTrayIcon(menu.iconName);
  shown.taskbarCreated = ::RegisterWindowMessageW(L"TaskbarCreated");
  // A window that is never shown; a message-only window cannot take the foreground that the
  // menu needs.
  HWND window = ::CreateWindowExW(0, kWindowClass, Wide(menu.title).c_str(), WS_OVERLAPPED, 0, 0, 0, 0, nullptr,
                                  nullptr, instance, nullptr);
  if (!window) {
    error = WindowError();
    return false;
  }
  if (!AddIcon(window)) {
    error = "The notification area cannot be reached";
    ::DestroyWindow(window);
    return false;
  }
  trayWindow = window;
  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  return true;
}

void CloseTray() {
  if (HWND window = trayWindow.load()) ::PostMessageW(window, WM_CLOSE, 0, 0);
}

}  // namespace vostek::platform
