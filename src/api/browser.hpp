// Opening a per-port browser and closing browsers.
#pragma once
#include <cstdint>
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

// The seven arguments, in order: proxy switch, start page, language switch, private-window switch
// (empty when off), user-agent switch, profile switch, disk-cache switch. A mode of exactly
// "SOCKS5" points the browser at the port itself, any other mode at its inspection port
// (port + 2000), with the mode text as the scheme.
std::vector<std::string> BrowserArguments(const config::BrowserSetting& s, bool edge, std::int64_t port,
                                          const std::string& host, const std::string& startPage,
                                          const LaunchFolders& folders);

// The per-port executable's file name: "chrome_" + port.
std::string PerPortExecutableName(std::int64_t port);

// Ends the per-port browser of the port, or with port 0 every process of the Chrome executable
// (the per-port copies keep running). chromeExe may be empty for port > 0.
void closeChrome(std::int64_t port, const std::string& chromeExe);
// Ends every Edge process of this user.
void closeEdge();

}  // namespace vostek::api
