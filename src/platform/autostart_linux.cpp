#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/autostart.hpp"
#include "platform/paths.hpp"
#include "platform/resources.hpp"
#include "util/text.hpp"
#include "platform/write_file_atomically.hpp"

namespace vostek::platform {
namespace {

std::string AutostartFolder() {
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x) return std::string(x) + "/autostart";
  return HomeDir() + "/.config/autostart";
}

// A program path as one argument of an Exec line: as it is when it holds only plain characters,
// else in double quotes with the characters that are special inside them escaped.
std::string ExecArgument(const std::string& path) {
  bool plain = !path.empty();
  for (char c : path) {
    if (!(std::isalnum(static_cast<unsigned char>(c)) || std::strchr("/._-+", c))) plain = false;
  }
  if (plain) return path;
  // Inside the quotes '"', '`', '$' and '\' take a backslash, and the value as a whole is read
  // with backslash escapes, so each such backslash is written doubled; a percent sign would start
  // a field code.
  std::string out = "\"";
  for (char c : path) {
    if (c == '\\') out += "\\\\\\\\";
    else if (c == '"' || c == '`' || c == '$') out += std::string("\\\\") + c;
    else if (c == '%') out += "%%";
    else out += c;
  }
  return out + "\"";
}

}  // namespace

std::string AutostartEntryPath() { return AutostartFolder() + "/vostek-proxy-manager.desktop"; }

bool AutostartEnabled() { return ::access(AutostartEntryPath().c_str(), F_OK) == 0; }

std::string AutostartEntryFor(const std::string& templateText, const std::string& programPath) {
  std::string out;
  bool execWritten = false;
  for (const auto& line : text::Split(templateText, "\n")) {
    if (text::StartsWith(line, "Exec=")) {
      out += "Exec=" + ExecArgument(programPath) + "\n";
      execWritten = true;
    } else if (!line.empty() || !out.empty()) {
      out += line + "\n";
    }
  }
  while (out.size() >= 2 && out.compare(out.size() - 2, 2, "\n\n") == 0) out.pop_back();
  if (!execWritten) out += "Exec=" + ExecArgument(programPath) + "\n";
  return out;
}

Error EnableAutostart(const std::string& templateText) {
  const std::string program = OwnExecutablePath();
  if (program.empty()) return Error("The program's own path is unknown: the autostart entry was not written");
  const std::string folder = AutostartFolder();
  if (!MakeDirs(folder, 0700)) return Error("The autostart folder " + folder + " could not be made");
  if (!WriteFileAtomically(AutostartEntryPath(), AutostartEntryFor(templateText, program), 0644))
    return Error("The autostart entry " + AutostartEntryPath() + " could not be written");
  return {};
}

Error DisableAutostart() {
  if (::unlink(AutostartEntryPath().c_str()) != 0 && errno != ENOENT)
    return Error("The autostart entry " + AutostartEntryPath() + " could not be removed: " + std::strerror(errno));
  return {};
}

}  // namespace vostek::platform
