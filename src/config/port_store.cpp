#include "config/port_store.hpp"

#include "core/client_scope.hpp"

namespace vostek::config {
namespace {

template <typename Map>
auto SortedValues(const Map& m) {
  std::vector<typename Map::mapped_type> list;
  for (const auto& [k, v] : m) list.push_back(v);  // std::map: ascending port
  return list;
}

}  // namespace

void PortState::DropStrayBrowserSettings() {
  for (auto* settings : {&chrome, &edge}) {
    std::erase_if(*settings, [this](const auto& entry) { return records.count(entry.first) == 0; });
  }
}

ProxyConfiguration PortState::LiveDocument() const {
  ProxyConfiguration doc = document;
  doc.ProxyLists = SortedValues(records);
  doc.BrowserType.Chrome = SortedValues(chrome);
  doc.BrowserType.Edge = SortedValues(edge);
  doc.ProxyListsKnown = document.ProxyListsKnown || !records.empty();
  return doc;
}

UserConnectInfo ConnectInfoOf(const ProxyLists& record) {
  UserConnectInfo info{1, record.Server, record.Username, record.Password};
  info.PasswordSealed = record.Password.empty() && !record.SealedPassword.empty();
  return info;
}

namespace {

// A client address list that applies: a global one, or a port's IP list that is switched on.
bool AnyClientListSet(const PortState& state) {
  const DefaultWhitelists& whites = state.document.Default.Whites;
  if (!whites.Whitelists.empty() || !whites.ProxyWhitelists.empty()) return true;
  for (const auto& [port, record] : state.records) {
    const BlackWhite& bw = record.BlackWhite;
    if (bw.IpEnable && (!bw.IpWhite.empty() || !bw.IpBlack.empty())) return true;
  }
  return false;
}

}  // namespace

void PortStore::MatchLoginsToRecordsLocked() {
  std::map<std::int64_t, UserConnectInfo> open;
  for (const auto& [port, record] : state_.records) {
    if (record.PortStatus == 0) open.emplace(port, ConnectInfoOf(record));
  }
  core::SetClientListsPresent(AnyClientListSet(state_));
  std::lock_guard lock(loginMutex_);
  logins_.swap(open);
}

std::optional<ProxyLists> PortStore::Find(std::int64_t port) const {
  std::lock_guard lock(documentMutex_);
  auto it = state_.records.find(port);
  if (it == state_.records.end()) return std::nullopt;
  return it->second;
}

std::optional<UserConnectInfo> PortStore::UpstreamOf(std::int64_t port) const {
  std::lock_guard lock(loginMutex_);
  auto it = logins_.find(port);
  if (it == logins_.end()) return std::nullopt;
  return it->second;
}

PortAtGate PortStore::AtGate(std::int64_t port) const {
  PortAtGate now;
  std::lock_guard documentLock(documentMutex_);
  now.whites = state_.document.Default.Whites;
  auto it = state_.records.find(port);
  if (it == state_.records.end()) return now;
  now.record = it->second;
  std::lock_guard loginLock(loginMutex_);
  if (auto open = logins_.find(port); open != logins_.end()) now.login = open->second;
  return now;
}

void PortStore::AddConnection(std::int64_t port, std::int64_t traffic, const std::string& status) {
  std::lock_guard lock(documentMutex_);
  auto it = state_.records.find(port);
  if (it == state_.records.end()) return;
  it->second.ConnectNum += 1;
  it->second.ConnectSuccess += 1;
  if (traffic > 0) it->second.ConnectFlows += traffic;
  it->second.Status = status;
}

void PortStore::AddTraffic(std::int64_t port, std::int64_t traffic) {
  std::lock_guard lock(documentMutex_);
  if (auto it = state_.records.find(port); it != state_.records.end()) it->second.ConnectFlows += traffic;
}

std::vector<std::int64_t> PortStore::Adopt(const std::vector<ProxyLists>& records) {
  return Change([&records](PortState& state) {
    std::vector<std::int64_t> added;
    for (const auto& record : records) {
      if (state.records.emplace(record.Port, record).second) added.push_back(record.Port);
    }
    // The account's list is the local one from now on, even when it is empty.
    state.document.ProxyListsKnown = true;
    return added;
  });
}

bool PortStore::AnySecretSealed() const {
  std::lock_guard lock(documentMutex_);
  if (!state_.document.Default.SealedSession.empty()) return true;
  for (const auto& [port, record] : state_.records) {
    if (!record.SealedPassword.empty()) return true;
  }
  return false;
}

PortStore& Ports() {
  static PortStore store;
  return store;
}

}  // namespace vostek::config
