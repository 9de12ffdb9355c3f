// The one shared state of the program: the configuration document, the port maps and their
// locks. Locks are taken in the order ConfigMutex, SessionPortMutex, SessionPortTcpMutex and are
// never held across file or network I/O, a command or a task start.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "config/models.hpp"

namespace vostek::engine {
class PortListener;
}

namespace vostek::config {

extern std::mutex ConfigMutex;           // ProxyConfig, ListsProxyMap, Chrome/EdgeSettingMap, AllColumns
extern std::mutex SessionPortMutex;      // ConnectPortMap
extern std::mutex SessionPortTcpMutex;   // SessionPortTcpMap

extern ProxyConfiguration ProxyConfig;
extern std::map<std::int64_t, ProxyLists> ListsProxyMap;
extern std::map<std::int64_t, UserConnectInfo> ConnectPortMap;
extern std::map<std::int64_t, std::shared_ptr<engine::PortListener>> SessionPortTcpMap;
extern std::map<std::int64_t, BrowserSetting> ChromeSettingMap;
extern std::map<std::int64_t, BrowserSetting> EdgeSettingMap;
extern std::map<std::int64_t, ColumnModel> AllColumns;

// Paths, set by InitConfig / HasConfigData / HasAccountConfigData; guarded by ConfigMutex once
// the program serves.
extern std::string DocumentsDir;
extern std::string DataPath;

UserConnectInfo ConnectInfoOf(const ProxyLists& record);

// Whether a port carries traffic follows its record's port_status alone: 0 (open) gives the
// port its upstream login in ConnectPortMap, anything else (closed) takes it away. Every
// change of a record's status or login goes through here. Under ConfigMutex and
// SessionPortMutex.
void MatchTrafficToStatusLocked(const ProxyLists& record);

// Some stored secret (the session or a port's password) does not open with this user's key.
// Under ConfigMutex.
bool AnySecretSealedLocked();

// Browser settings of ports that have no record are dropped. Under ConfigMutex.
void DropStrayBrowserSettingsLocked();

// A copy of a port's record under ConfigMutex; nullopt when the port has none.
std::optional<ProxyLists> RecordOf(std::int64_t port);

}  // namespace vostek::config
