// Opening a per-port browser and closing browsers. A port's browser is the browser's own
// executable started with the port's profile folder; that folder on its command line is how it
// is found again (open state, "already open", closing).
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "api/http_types.hpp"
#include "config/models.hpp"

namespace vostek::api {

// GET or POST /api/open: fields "port" (default "10001") and "browse" (default "chrome";
// anything else is Edge).
Response OpenUse(const Request& req);
// POST /api/close: fields "port" and "browse" ("chrome", else Edge).
Response CloseUse(const Request& req);

// The default launch setting stored for a port that has none.
config::BrowserSetting DefaultBrowserSetting(std::int64_t port, bool edge);

struct LaunchFolders {
  std::string profile;  // --user-data-dir
  std::string cache;    // --disk-cache-dir
};

// The port's folders under the data folder: <port>/data and <port>/cache for Chrome,
// <port>/edge/data and <port>/edge/cache for Edge.
LaunchFolders PortFolders(const std::string& documentsDir, std::int64_t port, bool edge);

// The proxy the browser is given. It runs on this machine, so the host is always loopback. Mode
// SOCKS5 (any letter case): the port itself, as socks5://. Any other mode goes through the
// port's inspection port, which is a plain HTTP proxy: http:// and the record's http_port, else
// port + 2000.
std::string ProxySwitch(const std::string& mode, std::int64_t port, std::int64_t httpPort);

// The seven arguments, in order: proxy switch, start page, language switch, private-window switch
// (empty when off), user-agent switch, profile switch, disk-cache switch.
std::vector<std::string> BrowserArguments(const config::BrowserSetting& s, bool edge, std::int64_t port,
                                          std::int64_t httpPort, const std::string& startPage,
                                          const LaunchFolders& folders);

// The ports whose Chrome and whose Edge run now, found in one look at this user's processes.
struct OpenBrowsers {
  std::set<std::int64_t> chrome;
  std::set<std::int64_t> edge;
};
OpenBrowsers PortsWithOpenBrowsers();

// Ends the port's Chrome (or Edge): only processes started with that port's profile folder.
void CloseChrome(std::int64_t port);
void CloseEdge(std::int64_t port);

}  // namespace vostek::api
