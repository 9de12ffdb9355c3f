#include "api/app_info.hpp"

#include <boost/json/object.hpp>
#include <mutex>

#include "core/app_name.hpp"
#include "core/settings.hpp"
#include "config/files.hpp"
#include "config/port_store.hpp"
#include "inspect/signing_ca.hpp"
#include "platform/protect.hpp"

namespace vostek::api {

Response AppInfo(const Request&) {
  const core::Settings& s = core::GetSettings();
  std::string version =
      config::Ports().Read([](const config::PortState& state) { return state.document.Default.Version; });
  std::string dataFolder = config::DocumentsFolder();
  boost::json::object o;
  o["app"] = core::kAppName;  // how a second start knows that this manager runs
  o["version"] = version;
  o["account_service"] = !s.accountServiceUrl.empty();
  o["account_service_url"] = s.accountServiceUrl;
  o["monitor_port"] = s.monitorPort;
  o["help_center_url"] = s.helpCenterUrl;
  o["test_url"] = core::IpInfoHttpUrl();  // what the port test asks for when no address is given
  // Where things live, for the help page.
  o["data_folder"] = dataFolder;
  o["key_file"] = platform::SecretKeyPath();
  o["ca_certificate"] = inspect::SigningCaCertPath();
  return JsonReturn(0, "OK", std::move(o));
}

}  // namespace vostek::api
