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
  UserConnectInfo info{1, record.Server, record.Username, record.Password};
  info.PasswordSealed = record.Password.empty() && !record.SealedPassword.empty();
  return info;
}

void MatchTrafficToStatusLocked(const ProxyLists& record) {
  if (record.PortStatus == 0) ConnectPortMap[record.Port] = ConnectInfoOf(record);
  else ConnectPortMap.erase(record.Port);
}

bool AnySecretSealedLocked() {
  if (!ProxyConfig.Default.SealedSession.empty()) return true;
  for (const auto& [port, record] : ListsProxyMap) {
    if (!record.SealedPassword.empty()) return true;
  }
  return false;
}

void DropStrayBrowserSettingsLocked() {
  for (auto* settings : {&ChromeSettingMap, &EdgeSettingMap}) {
    std::erase_if(*settings, [](const auto& entry) { return ListsProxyMap.count(entry.first) == 0; });
  }
}

std::optional<ProxyLists> RecordOf(std::int64_t port) {
  std::lock_guard lock(ConfigMutex);
  auto it = ListsProxyMap.find(port);
  if (it == ListsProxyMap.end()) return std::nullopt;
  return it->second;
}

}  // namespace vostek::config
