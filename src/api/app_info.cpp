#include "api/app_info.hpp"

#include <boost/json/object.hpp>
#include <mutex>

#include "app/settings.hpp"
#include "config/stores.hpp"

namespace vostek::api {

Response AppInfo(const Request&) {
  const app::Settings& s = app::GetSettings();
  std::string version;
  {
    std::lock_guard<std::mutex> lock(config::ConfigMutex);
    version = config::ProxyConfig.Default.Version;
  }
  boost::json::object o;
  o["version"] = version;
  o["account_service"] = !s.accountServiceUrl.empty();
  o["account_service_url"] = s.accountServiceUrl;
  o["monitor_port"] = s.monitorPort;
  o["help_center_url"] = s.helpCenterUrl;
  return JsonReturn(0, "OK", std::move(o));
}

}  // namespace vostek::api
