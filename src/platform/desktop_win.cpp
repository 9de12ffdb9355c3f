#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include "platform/console.hpp"
#include "platform/desktop.hpp"
#include "platform/wide_text_win.hpp"

namespace vostek::platform {

// A program the user started runs on the user's desktop; one started as a service has none to
// show anything on, but the manager is never started so.
bool HasDisplay() { return true; }

BoxAnswer ShowMessageBox(const std::string& message, const std::string& caption) {
  const int answer = ::MessageBoxW(nullptr, Wide(message).c_str(), Wide(caption).c_str(),
                                   MB_OKCANCEL | MB_ICONQUESTION | MB_SETFOREGROUND | MB_TOPMOST);
  switch (answer) {
    case IDOK: return BoxAnswer::Ok;
    case IDCANCEL: return BoxAnswer::Cancel;
    case 0:
      // No box could be shown.
      console::Line(caption + ": " + message);
      return BoxAnswer::Cancel;
    default: return BoxAnswer::Other;
  }
}

std::string OpenWebPage(const std::string& url) {
  // The shell may start the browser through COM; that thread needs COM set up.
  const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  const auto result = reinterpret_cast<INT_PTR>(
      ::ShellExecuteW(nullptr, L"open", Wide(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  const DWORD failure = ::GetLastError();
  if (SUCCEEDED(com)) ::CoUninitialize();
  if (result > 32) return {};
  if (result == SE_ERR_NOASSOC) return "ShellExecute: no program to open web pages was found";
  return "ShellExecute: " + SystemErrorText(failure);
}

}  // namespace vostek::platform
