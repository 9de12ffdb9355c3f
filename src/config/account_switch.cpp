#include "config/account_switch.hpp"

#include <mutex>

#include "config/files.hpp"
#include "config/load.hpp"
#include "config/stores.hpp"
#include "engine/listener.hpp"
#include "util/console.hpp"
#include "util/json.hpp"

namespace vostek::config {
namespace {

// Two sign-ins at once must not interleave their saves and loads. Only switches take it.
std::mutex switchMutex;

template <typename Map>
auto ValuesOf(const Map& m) {
  std::vector<typename Map::mapped_type> list;
  for (const auto& [k, v] : m) list.push_back(v);
  return list;
}

}  // namespace

std::vector<std::int64_t> AdoptRecords(const std::vector<ProxyLists>& records) {
  std::vector<std::int64_t> added;
  std::lock_guard configLock(ConfigMutex);
  std::lock_guard portLock(SessionPortMutex);
  for (const auto& record : records) {
    if (!ListsProxyMap.emplace(record.Port, record).second) continue;
    ConnectPortMap[record.Port] = ConnectInfoOf(record);
    added.push_back(record.Port);
  }
  return added;
}

void StartListenersFor(const std::vector<std::int64_t>& ports) { engine::StartListeners(ports); }

bool SwitchAccount(const std::string& userName, const std::string& session) {
  std::lock_guard serial(switchMutex);
  std::string newPath = HasAccountConfigData(userName);
  if (newPath.empty()) return false;

  // The current account's document, with its live ports and browser settings, so that nothing
  // made since the last load is lost when the account comes back.
  ProxyConfiguration current;
  std::string oldAccount;
  {
    std::lock_guard lock(ConfigMutex);
    current = ProxyConfig;
    oldAccount = current.Default.AccountId;
    if (!ListsProxyMap.empty()) current.ProxyLists = ValuesOf(ListsProxyMap);
    if (!ChromeSettingMap.empty()) current.BrowserType.Chrome = ValuesOf(ChromeSettingMap);
    if (!EdgeSettingMap.empty()) current.BrowserType.Edge = ValuesOf(EdgeSettingMap);
  }
  std::string oldPath = HasAccountConfigData(oldAccount);
  if (oldPath.empty() || !WriteFileAtomically(oldPath, json::EncodeIndented(ToJson(current, Secrets::Protected)))) {
    console::Line("open file error");
  }

  InitDefaultConfDataJson init = ReadInitJson();
  ProxyConfiguration next = ReadDocument(newPath);
  if (next.Default.Version.empty()) next.Default.Version = init.Version;
  if (next.Default.TestUrl.empty()) next.Default.TestUrl = init.TestUrl;
  next.Default.AccountId = userName;
  next.Default.Session = session;

  std::vector<std::int64_t> ports;
  {
    std::lock_guard configLock(ConfigMutex);
    std::lock_guard portLock(SessionPortMutex);
    // Ports made while no account was signed in belong to the account that signs in; the
    // ports of another account leave with it (they stay in its file).
    if (!oldAccount.empty()) {
      for (const auto& [port, record] : ListsProxyMap) ConnectPortMap.erase(port);
      ListsProxyMap.clear();
      ChromeSettingMap.clear();
      EdgeSettingMap.clear();
    }
    ProxyConfig = next;
    for (auto record : next.ProxyLists) {
      if (record.TestUrl.empty()) record.TestUrl = init.TestUrl;
      record.ChromeSetting = 1;
      record.EdgeSetting = 2;
      ConnectPortMap[record.Port] = ConnectInfoOf(record);
      ListsProxyMap[record.Port] = record;
      ports.push_back(record.Port);
    }
    for (const auto& s : next.BrowserType.Chrome) ChromeSettingMap[s.Port] = s;
    for (const auto& s : next.BrowserType.Edge) EdgeSettingMap[s.Port] = s;
  }
  StartListenersFor(ports);
  return true;
}

}  // namespace vostek::config
