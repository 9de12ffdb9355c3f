#include <cstdlib>

#include "platform/desktop.hpp"
#include "platform/process.hpp"
#include "platform/console.hpp"

namespace vostek::platform {

bool HasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    if (const char* v = std::getenv(name); v && *v) return true;
  }
  return false;
}

BoxAnswer ShowMessageBox(const std::string& message, const std::string& caption) {
  if (HasDisplay()) {
    // The message comes from outside: no markup, so it is shown as plain text.
    std::vector<std::vector<std::string>> tools = {
        {"zenity", "--question", "--no-markup", "--title=" + caption, "--text=" + message, "--ok-label=OK",
         "--cancel-label=Cancel"},
        {"kdialog", "--title", caption, "--yes-label", "OK", "--no-label", "Cancel", "--yesno", message},
    };
    for (const auto& argv : tools) {
      ProcessResult r = StartProcess(argv, true, ProgramOutput::Discard);
      if (r.pid == 0) continue;  // the program is not installed
      if (r.exitStatus == 0) return BoxAnswer::Ok;
      if (r.exitStatus == 1) return BoxAnswer::Cancel;
      return BoxAnswer::Other;
    }
  }
  console::Line(caption + ": " + message);
  return BoxAnswer::Cancel;
}

std::string OpenWebPage(const std::string& url) {
  // xdg-open and the browser it starts print warnings that mean nothing to the user; the
  // outcome is told by the exit status alone.
  ProcessResult r = StartProcess({"xdg-open", url}, true, ProgramOutput::Discard);
  if (r.ok) return {};
  if (r.pid == 0) return "xdg-open: " + r.error;
  switch (r.exitStatus) {
    case 3: return "xdg-open: no program to open web pages was found";
    case 4: return "xdg-open: the web browser could not be started";
    default: return "xdg-open: " + r.error;
  }
}

}  // namespace vostek::platform
