#include "config/stores.hpp"

namespace vostek::config {

std::mutex ConfigMutex;
std::mutex SessionPortMutex;
std::mutex SessionPortTcpMutex;

ProxyConfiguration ProxyConfig;
std::map<std::int64_t, ProxyLists> ListsProxyMap;
std::map<std::int64_t, UserConnectInfo> ConnectPortMap;
std::map<std::int64_t, std::shared_ptr<engine::PortListener>> SessionPortTcpMap;
std::map<std::int64_t, BrowserSetting> ChromeSettingMap;
std::map<std::int64_t, BrowserSetting> EdgeSettingMap;
std::map<std::int64_t, ColumnModel> AllColumns;

std::string DocumentsDir;
std::string DataPath;

UserConnectInfo ConnectInfoOf(const ProxyLists& record) {
  return UserConnectInfo{1, record.Server, record.Username, record.Password};
}

std::optional<ProxyLists> RecordOf(std::int64_t port) {
  std::lock_guard lock(ConfigMutex);
  auto it = ListsProxyMap.find(port);
  if (it == ListsProxyMap.end()) return std::nullopt;
  return it->second;
}

}  // namespace vostek::config
