#include "api/browser.hpp"

#include "api/request_fields.hpp"
#include "app/settings.hpp"
#include "config/stores.hpp"
#include "platform/browser_lookup.hpp"
#include "platform/file_copy.hpp"
#include "platform/network.hpp"
#include "platform/process.hpp"
#include "platform/process_list.hpp"
#include "util/console.hpp"
#include "util/text.hpp"

namespace vostek::api {
namespace {

constexpr std::int64_t kInspectionOffset = 2000;

std::string Dirname(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// What a launch needs from the stores, read under ConfigMutex in one go.
struct LaunchState {
  config::BrowserSetting setting;
  std::string testUrl;
  std::string documentsDir;
};

LaunchState PrepareLaunch(std::int64_t port, bool edge) {
  std::lock_guard lock(config::ConfigMutex);
  auto& settings = edge ? config::EdgeSettingMap : config::ChromeSettingMap;
  auto it = settings.find(port);
  if (it == settings.end()) it = settings.emplace(port, DefaultBrowserSetting(port, edge)).first;
  if (auto rec = config::ListsProxyMap.find(port); rec != config::ListsProxyMap.end()) {
    (edge ? rec->second.EdgeOpenStatus : rec->second.ChromeOpenStatus) = 1;
  }
  return LaunchState{it->second, config::ProxyConfig.Default.TestUrl, config::DocumentsDir};
}

void RememberBrowserAddress(std::int64_t port, bool edge, const std::string& address, const std::string& language) {
  std::lock_guard lock(config::ConfigMutex);
  auto& settings = edge ? config::EdgeSettingMap : config::ChromeSettingMap;
  auto it = settings.find(port);
  if (it == settings.end()) return;  // deleted meanwhile
  it->second.BrowserAddress = address;
  it->second.Language = language;
}

std::string StartPage(const std::string& testUrl) {
  if (testUrl.empty() || testUrl == app::IpInfoHttpUrl()) return app::IpInfoHttpsUrl();
  return testUrl;
}

std::string Joined(const std::vector<std::string>& args) {
  std::string out = "[";
  for (size_t i = 0; i < args.size(); ++i) out += (i ? " " : "") + args[i];
  return out + "]";
}

Response Launch(const std::string& program, const std::vector<std::string>& args, const char* name) {
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  console::Line(program + " " + Joined(args));
  platform::ProcessResult r = platform::StartProcess(argv, false);
  if (!r.ok) {
    console::Log("Failed to start command: " + r.error);
    return JsonReturn(-1012, "Failed to start ");
  }
  console::Log(std::string(name) + " started successfully");
  return JsonReturn(0, "success");
}

// Where the browser's executable is: the port's setting, else the lookup (stored into the
// setting, with the defaulted language). Empty with a console line when there is none.
std::string BrowserAddress(std::int64_t port, bool edge, const LaunchState& state, const std::string& language) {
  if (!state.setting.BrowserAddress.empty()) return state.setting.BrowserAddress;
  std::string found, error;
  bool ok = edge ? platform::FindEdgePath(found, error) : platform::FindChromePath(found, error);
  if (!ok) {
    console::Log(std::string(edge ? "Error finding Edge path: " : "Error finding Chrome path: ") + error);
    return {};
  }
  RememberBrowserAddress(port, edge, found, language);
  return found;
}

Response OpenChrome(std::int64_t port) {
  LaunchState state = PrepareLaunch(port, false);
  const config::BrowserSetting& s = state.setting;
  std::string language = s.Language.empty() ? "zh-TW" : s.Language;
  std::string address = BrowserAddress(port, false, state, language);
  if (address.empty()) {
    return JsonReturn(-1011, "Chrome was not found: install Google Chrome or Chromium, or set the browser path");
  }
  // A configured launcher script or link stands for the executable it starts.
  std::string real = address, error;
  if (!platform::ResolveExecutable(address, real, error)) real = address;
  std::string folder = Dirname(real);
  std::string name = PerPortExecutableName(port);
  platform::CopyError copy = platform::CopyFileWithNewName(real, folder, name);
  if (!copy.message.empty()) {
    console::Line("err: " + copy.message);
    return copy.Busy() ? JsonReturn(-1012, "It's already open") : JsonReturn(-1011, "copy file error");
  }
  std::string program = folder + "/" + name;

  config::BrowserSetting used = s;
  used.Language = language;
  std::string portDir = state.documentsDir + "/" + std::to_string(port);
  std::string host = platform::GetInternalIp();
  if (host.empty()) host = "127.0.0.1";
  auto args = BrowserArguments(used, false, port, host, StartPage(state.testUrl),
                               LaunchFolders{portDir + "/data", portDir + "/cache"});
  if (s.CloseOther == 1) closeChrome(0, real);
  return Launch(program, args, "chrome");
}

Response OpenEdge(std::int64_t port) {
  LaunchState state = PrepareLaunch(port, true);
  const config::BrowserSetting& s = state.setting;
  std::string language = s.Language.empty() ? "zh-TW" : s.Language;
  std::string address = BrowserAddress(port, true, state, language);
  if (address.empty()) {
    return JsonReturn(-1011, "Microsoft Edge was not found: install Microsoft Edge, or set the browser path");
  }
  config::BrowserSetting used = s;
  used.Language = language;
  std::string portDir = state.documentsDir + "/" + std::to_string(port) + "/edge";
  std::string host = platform::GetInternalIp();
  if (host.empty()) host = "127.0.0.1";
  auto args = BrowserArguments(used, true, port, host, StartPage(state.testUrl),
                               LaunchFolders{portDir + "/data", portDir + "/cache"});
  if (s.CloseOther == 1) closeEdge();
  return Launch(address, args, "edge");
}

std::string ChromeForClosing(std::int64_t port) {
  std::string address;
  {
    std::lock_guard lock(config::ConfigMutex);
    if (auto it = config::ChromeSettingMap.find(port); it != config::ChromeSettingMap.end()) {
      address = it->second.BrowserAddress;
    }
  }
  std::string real, error;
  if (!address.empty()) {
    return platform::ResolveExecutable(address, real, error) ? real : address;
  }
  return platform::FindChromePath(real, error) ? real : std::string();
}

}  // namespace

config::BrowserSetting DefaultBrowserSetting(std::int64_t port, bool edge) {
  config::BrowserSetting s;
  s.Port = port;
  s.Browser = edge ? "edge" : "chrome";
  s.Incognito = 1;
  s.CloseOther = 0;
  s.Language = "zh-TW";
  s.Mode = "SOCKS5";
  return s;
}

std::string PerPortExecutableName(std::int64_t port) { return "chrome_" + std::to_string(port); }

std::vector<std::string> BrowserArguments(const config::BrowserSetting& s, bool edge, std::int64_t port,
                                          const std::string& host, const std::string& startPage,
                                          const LaunchFolders& folders) {
  std::int64_t proxyPort = s.Mode == "SOCKS5" ? port : port + kInspectionOffset;
  std::string language = s.Language.empty() ? "zh-TW" : s.Language;
  return {
      "--proxy-server=" + s.Mode + "://" + host + ":" + std::to_string(proxyPort),
      startPage,
      "--lang=" + language,
      s.Incognito == 1 ? (edge ? "--inprivate" : "--incognito") : "",
      "--user-agent=" + s.Header,
      "--user-data-dir=" + folders.profile,
      "--disk-cache-dir=" + folders.cache,
  };
}

void closeChrome(std::int64_t port, const std::string& chromeExe) {
  std::string error;
  bool ok = false;
  if (port > 0) {
    std::string name = PerPortExecutableName(port);
    ok = platform::KillProcesses(platform::FindProcessesByName(name), name, error);
  } else if (chromeExe.empty()) {
    error = "no Chrome executable is known";
  } else {
    ok = platform::KillProcesses(platform::FindProcessesByPath(chromeExe), chromeExe, error);
  }
  if (!ok) console::Log("Failed to close Chrome: " + error);
  console::Log("Google Chrome closed successfully.");
}

void closeEdge() {
  std::string error;
  if (!platform::KillProcesses(platform::FindProcessesByName("msedge"), "msedge", error)) {
    console::Log("Not Found Edge");
  }
  console::Log("Microsoft Edge closed successfully.");
}

Response OpenUse(const Request& req) {
  std::string portText = req.HasForm("port") ? req.Form("port") : "10001";
  std::string browse = req.HasForm("browse") ? req.Form("browse") : "chrome";
  if (portText.empty() || portText == "0") return JsonReturn(-1, "Port Empty");
  std::int64_t port = text::IntOrZero(portText);
  if (!config::RecordOf(port)) return JsonReturn(-1, kNoSuchPort);
  return browse == "chrome" ? OpenChrome(port) : OpenEdge(port);
}

Response CloseUse(const Request& req) {
  std::string portText = req.Form("port");
  if (portText.empty() || portText == "0") return JsonReturn(-1, "Port Empty");
  std::int64_t port = text::IntOrZero(portText);
  bool chrome = req.Form("browse") == "chrome";
  if (chrome) closeChrome(port, port > 0 ? std::string() : ChromeForClosing(port));
  else closeEdge();
  {
    std::lock_guard lock(config::ConfigMutex);
    if (auto rec = config::ListsProxyMap.find(port); rec != config::ListsProxyMap.end()) {
      (chrome ? rec->second.ChromeOpenStatus : rec->second.EdgeOpenStatus) = 0;
    }
  }
  return JsonReturn(0, "success");
}

}  // namespace vostek::api
