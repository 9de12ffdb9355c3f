#include "config/account_switch.hpp"

#include <mutex>

#include "config/files.hpp"
#include "config/load.hpp"
#include "config/save.hpp"
#include "config/stores.hpp"
#include "engine/listener.hpp"
#include "util/console.hpp"
#include "util/json.hpp"

namespace vostek::config {
namespace {

// Two sign-ins at once must not interleave their saves and loads. Only switches take it.
std::mutex switchMutex;

}  // namespace

std::vector<std::int64_t> AdoptRecords(const std::vector<ProxyLists>& records) {
  std::vector<std::int64_t> added;
  std::lock_guard configLock(ConfigMutex);
  std::lock_guard portLock(SessionPortMutex);
  for (const auto& record : records) {
    if (!ListsProxyMap.emplace(record.Port, record).second) continue;
    MatchTrafficToStatusLocked(record);
    added.push_back(record.Port);
  }
  // The account's list is the local one from now on, even when it is empty.
  ProxyConfig.ProxyListsKnown = true;
  return added;
}

void StartListenersFor(const std::vector<std::int64_t>& ports) { engine::StartListeners(ports); }

bool SwitchAccount(const std::string& userName, const std::string& session) {
  std::lock_guard serial(switchMutex);
  std::string newPath = HasAccountConfigData(userName);
  if (newPath.empty()) return false;

  // The current account's document, with its live ports and browser settings, so that nothing
  // made since the last load is lost when the account comes back.
  // An emptied list is written as empty: deleted ports must not come back with the account.
  ProxyConfiguration current = LiveDocument();
  std::string oldAccount = current.Default.AccountId;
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
  if (!session.empty()) next.Default.SealedSession.clear();
  ReportSealedSecrets(next);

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
      MatchTrafficToStatusLocked(record);
      ListsProxyMap[record.Port] = record;
      ports.push_back(record.Port);
    }
    for (const auto& s : next.BrowserType.Chrome) ChromeSettingMap[s.Port] = s;
    for (const auto& s : next.BrowserType.Edge) EdgeSettingMap[s.Port] = s;
    DropStrayBrowserSettingsLocked();
  }
  StartListenersFor(ports);
  return true;
}

}  // namespace vostek::config
