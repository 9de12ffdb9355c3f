#include "config/account_switch.hpp"

#include <mutex>

#include "config/files.hpp"
#include "config/load.hpp"
#include "config/save.hpp"
#include "config/port_store.hpp"
#include "platform/console.hpp"
#include "util/json.hpp"

namespace vostek::config {
namespace {

// Two sign-ins at once must not interleave their saves and loads. Only switches take it.
std::mutex switchMutex;

}  // namespace

std::optional<std::vector<std::int64_t>> SwitchAccount(const std::string& userName, const std::string& session) {
  std::lock_guard serial(switchMutex);
  std::string newPath = AccountDataFile(userName);
  if (newPath.empty()) return std::nullopt;

  // The current account's document, with its live ports and browser settings, so that nothing
  // made since the last load is lost when the account comes back.
  // An emptied list is written as empty: deleted ports must not come back with the account.
  ProxyConfiguration current = LiveDocument();
  std::string oldAccount = current.Default.AccountId;
  std::string oldPath = AccountDataFile(oldAccount);
  if (oldPath.empty() || !WriteFileAtomically(oldPath, json::EncodeIndented(ToJson(current, Secrets::Protected)))) {
    console::Line("open file error");
  }

  InitFileDefaults init = ReadInitJson();
  ProxyConfiguration next = ReadDocument(newPath);
  if (next.Default.Version.empty()) next.Default.Version = init.Version;
  if (next.Default.TestUrl.empty()) next.Default.TestUrl = init.TestUrl;
  next.Default.AccountId = userName;
  next.Default.Session = session;
  if (!session.empty()) next.Default.SealedSession.clear();
  ReportSealedSecrets(next);

  return Ports().Change([&](PortState& state) {
    std::vector<std::int64_t> ports;
    // Ports made while no account was signed in belong to the account that signs in; the
    // ports of another account leave with it (they stay in its file).
    if (!oldAccount.empty()) {
      state.records.clear();
      state.chrome.clear();
      state.edge.clear();
    }
    state.document = next;
    for (auto record : next.ProxyLists) {
      if (record.TestUrl.empty()) record.TestUrl = init.TestUrl;
      record.ChromeSetting = 1;
      record.EdgeSetting = 2;
      state.records[record.Port] = record;
      ports.push_back(record.Port);
    }
    for (const auto& s : next.BrowserType.Chrome) state.chrome[s.Port] = s;
    for (const auto& s : next.BrowserType.Edge) state.edge[s.Port] = s;
    state.DropStrayBrowserSettings();
    return ports;
  });
}

}  // namespace vostek::config
