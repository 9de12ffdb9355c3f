#include "core/user_settings.hpp"

#include <mutex>

#include "platform/paths.hpp"
#include "util/json.hpp"
#include "platform/read_whole_file.hpp"
#include "platform/write_file_atomically.hpp"

namespace vostek::core {
namespace {

// Two saves at once would each write the file with only their own key changed.
std::mutex saveMutex;

}  // namespace

std::string UserSettingsPath() { return platform::UserConfigDir() + "/settings.json"; }

boost::json::object ReadUserSettings() {
  std::string body;
  if (!ReadWholeFile(UserSettingsPath(), body)) return {};
  auto parsed = json::Parse(body);
  if (!parsed || !parsed->is_object()) return {};
  return std::move(parsed->get_object());
}

Error SaveUserSetting(const std::string& key, const boost::json::value& value) {
  std::lock_guard lock(saveMutex);
  boost::json::object settings = ReadUserSettings();
  settings[key] = value;
  const std::string folder = platform::UserConfigDir();
  if (!platform::MakeDirs(folder, 0700)) return Error("The settings folder " + folder + " could not be made");
  if (!WriteFileAtomically(UserSettingsPath(), json::EncodeIndented(settings) + "\n", 0600))
    return Error("The settings could not be written to " + UserSettingsPath());
  return {};
}

}  // namespace vostek::core
