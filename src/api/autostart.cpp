#include "api/autostart.hpp"

#include <boost/json/object.hpp>

#include "platform/autostart.hpp"
#include "platform/resources.hpp"
#include "platform/read_whole_file.hpp"

namespace vostek::api {
namespace {

boost::json::object AutostartState() {
  boost::json::object data;
  data["enabled"] = platform::AutostartEnabled();
  data["file"] = platform::AutostartEntryPath();
  return data;
}

}  // namespace

Response GetAutostart(const Request&) { return JsonReturn(0, "OK", AutostartState()); }

Response SetAutostart(const Request& request) {
  const std::string enabled = request.Form("enabled");
  const bool on = enabled == "1" || enabled == "true";
  if (!on && enabled != "0" && enabled != "false") {
    return JsonReturn(-1, "\"enabled\" must be 1 (start at login) or 0 (do not)", AutostartState());
  }
  Error error;
  if (on) {
    const std::string templatePath = platform::ResourcePath(kAutostartTemplatePath);
    std::string entry;
    if (!ReadWholeFile(templatePath, entry) || entry.empty()) {
      return JsonReturn(-1, "The autostart template " + templatePath + " is missing: reinstall the manager",
                        AutostartState());
    }
    error = platform::EnableAutostart(entry);
  } else {
    error = platform::DisableAutostart();
  }
  if (error) return JsonReturn(-1, error.Message(), AutostartState());
  return JsonReturn(0, "OK", AutostartState());
}

}  // namespace vostek::api
