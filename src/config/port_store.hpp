// The port state of the program: the configuration document, the port records, their browser
// settings, the known list columns and the upstream logins of the open ports, behind one store.
// The store takes its own locks (the document's first, then the logins') and holds none across
// file or network I/O, a command or a task start; callers never see them.
#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "config/models.hpp"

namespace vostek::config {

// What the document lock guards. `document` keeps the settings, the chosen columns and whether a
// port list is known; its ProxyLists and BrowserType are only what was last read: the live
// records and browser settings are the maps below.
struct PortState {
  ProxyConfiguration document;
  std::map<std::int64_t, ProxyLists> records;
  std::map<std::int64_t, BrowserSetting> chrome;
  std::map<std::int64_t, BrowserSetting> edge;
  std::map<std::int64_t, ColumnModel> columns;  // every column the list can show, by id

  // Browser settings of ports that have no record are dropped.
  void DropStrayBrowserSettings();
  // The live document: the settings with the records and browser settings, sorted by port.
  ProxyConfiguration LiveDocument() const;
};

// The one record of a port that the inspection gate reads: the record (none when deleted), the
// upstream login (none while closed) and the client address lists, read together.
struct PortAtGate {
  std::optional<ProxyLists> record;
  std::optional<UserConnectInfo> login;
  DefaultWhitelists whites;
};

class PortStore {
 public:
  // Calls read(const PortState&) under the document lock and returns what it returns. The reader
  // copies what it needs; it must not wait (I/O, co_await, process start) nor call the store.
  template <typename Reader>
  auto Read(Reader&& read) const {
    std::lock_guard lock(documentMutex_);
    return read(state_);
  }

  // Calls change(PortState&) under the document lock; after it, the open ports' upstream logins
  // are made to follow the records again (port_status 0 opens a port, anything else closes it),
  // so no change can leave a closed port carrying traffic or an open one without its login.
  template <typename Changer>
  auto Change(Changer&& change) {
    std::lock_guard lock(documentMutex_);
    if constexpr (std::is_void_v<decltype(change(state_))>) {
      change(state_);
      MatchLoginsToRecordsLocked();
    } else {
      auto result = change(state_);
      MatchLoginsToRecordsLocked();
      return result;
    }
  }

  // A copy of a port's record; nullopt when the port has none.
  std::optional<ProxyLists> Find(std::int64_t port) const;
  // The upstream login of an open port; nullopt when the port is closed or deleted. Per
  // connection: only the logins' lock is taken.
  std::optional<UserConnectInfo> UpstreamOf(std::int64_t port) const;
  PortAtGate AtGate(std::int64_t port) const;

  // A finished connection counts on its port (a deleted port is not brought back).
  void AddConnection(std::int64_t port, std::int64_t traffic, const std::string& status);
  // Traffic of an inspected exchange counts on its port.
  void AddTraffic(std::int64_t port, std::int64_t traffic);

  // Records fetched or loaded for the signed-in account join the store, open as their status
  // says; records already present for a port are kept. The list counts as known from now on,
  // even when empty. Returns the ports added.
  std::vector<std::int64_t> Adopt(const std::vector<ProxyLists>& records);

  // Some stored secret (the session or a port's password) does not open with this user's key.
  bool AnySecretSealed() const;

 private:
  void MatchLoginsToRecordsLocked();

  // Taken first. Guards state_.
  mutable std::mutex documentMutex_;
  // Taken second, or alone. Guards logins_, which the connections read.
  mutable std::mutex loginMutex_;
  PortState state_;
  std::map<std::int64_t, UserConnectInfo> logins_;
};

// The store of this process.
PortStore& Ports();

UserConnectInfo ConnectInfoOf(const ProxyLists& record);

}  // namespace vostek::config
