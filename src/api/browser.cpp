#include "api/browser.hpp"

#include <boost/json/object.hpp>

#include <chrono>

#include "api/check_cert.hpp"
#include "api/request_fields.hpp"
#include "core/settings.hpp"
#include "config/files.hpp"
#include "config/port_store.hpp"
#include "platform/browser_lookup.hpp"
#include "platform/paths.hpp"
#include "platform/process.hpp"
#include "platform/process_list.hpp"
#include "platform/console.hpp"
#include "util/text.hpp"

namespace vostek::api {
namespace {

constexpr std::int64_t kInspectionOffset = 2000;
constexpr const char* kProfileSwitch = "--user-data-dir=";
// A browser that has not ended this long after its start is taken as open: a missing library or
// a profile held by another browser ends it well before.
constexpr std::chrono::milliseconds kSettle{1500};

const char* Name(bool edge) { return edge ? "Edge" : "Chrome"; }

// <data folder>/<port>, and <data folder>/<port>/edge for Edge.
std::string PortFolder(const std::string& documentsDir, std::int64_t port, bool edge) {
  return documentsDir + "/" + std::to_string(port) + (edge ? "/edge" : "");
}

std::string Documents() { return config::DocumentsFolder(); }

// This user's processes started with the port's profile folder.
std::vector<int> PortBrowser(const std::string& documentsDir, std::int64_t port, bool edge) {
  return platform::FindProcessesWithArgument(kProfileSwitch + PortFolders(documentsDir, port, edge).profile);
}

// Ports whose browsers run, read from the profile switches of this user's processes:
// <data folder>/<port>/data for Chrome, <data folder>/<port>/edge/data for Edge.
OpenBrowsers OpenPorts(const std::string& documentsDir) {
  std::string prefix = kProfileSwitch + documentsDir + "/";
  OpenBrowsers open;
  for (const auto& arg : platform::RunningArgumentsWithPrefix(prefix)) {
    std::string_view rest = std::string_view(arg).substr(prefix.size());
    size_t digits = 0;
    while (digits < rest.size() && std::isdigit(static_cast<unsigned char>(rest[digits]))) ++digits;
    std::int64_t port = 0;
    if (digits == 0 || !text::ParseInt(rest.substr(0, digits), port)) continue;
    if (rest.substr(digits) == "/data") open.chrome.insert(port);
    else if (rest.substr(digits) == "/edge/data") open.edge.insert(port);
  }
  return open;
}

void EndPortBrowsers(const std::string& documentsDir, const std::vector<std::int64_t>& ports, bool edge) {
  std::vector<int> pids;
  for (std::int64_t p : ports) {
    auto found = PortBrowser(documentsDir, p, edge);
    pids.insert(pids.end(), found.begin(), found.end());
  }
  std::string error;
  if (!platform::EndProcesses(pids, std::string(Name(edge)) + " of the other ports", error) && !pids.empty()) {
    console::Log(std::string("Failed to close ") + Name(edge) + ": " + error);
  }
}

void SetOpenStatus(std::int64_t port, bool edge, int value) {
  config::Ports().Change([&](config::PortState& state) {
    if (auto rec = state.records.find(port); rec != state.records.end()) {
      (edge ? rec->second.EdgeOpenStatus : rec->second.ChromeOpenStatus) = value;
    }
  });
}

// What a launch needs from the store, read in one go.
struct LaunchState {
  config::BrowserSetting setting;
  std::string testUrl;
  std::string documentsDir;
  std::int64_t httpPort = 0;
};

LaunchState PrepareLaunch(std::int64_t port, bool edge) {
  std::string documentsDir = config::DocumentsFolder();
  return config::Ports().Change([&](config::PortState& state) {
    auto& settings = edge ? state.edge : state.chrome;
    auto it = settings.find(port);
    if (it == settings.end()) it = settings.emplace(port, DefaultBrowserSetting(port, edge)).first;
    LaunchState launch{it->second, state.document.Default.TestUrl, documentsDir, 0};
    if (auto rec = state.records.find(port); rec != state.records.end()) launch.httpPort = rec->second.HttpPort;
    return launch;
  });
}

void RememberBrowserAddress(std::int64_t port, bool edge, const std::string& address, const std::string& language) {
  config::Ports().Change([&](config::PortState& state) {
    auto& settings = edge ? state.edge : state.chrome;
    auto it = settings.find(port);
    if (it == settings.end()) return;  // deleted meanwhile
    it->second.BrowserAddress = address;
    it->second.Language = language;
  });
}

std::string StartPage(const std::string& testUrl) {
  if (testUrl.empty() || testUrl == core::IpInfoHttpUrl()) return core::IpInfoHttpsUrl();
  return testUrl;
}

std::string Joined(const std::vector<std::string>& args) {
  std::string out = "[";
  for (size_t i = 0; i < args.size(); ++i) out += (i ? " " : "") + args[i];
  return out + "]";
}

bool IsSocks5(const std::string& mode) { return text::ToLower(mode) == "socks5"; }

// Where the browser's executable is: the port's setting, else the lookup (stored into the
// setting, with the defaulted language). Empty, with what was looked for in `error`, when there
// is none.
std::string BrowserAddress(std::int64_t port, bool edge, const LaunchState& state, const std::string& language,
                           std::string& error) {
  if (!state.setting.BrowserAddress.empty()) return state.setting.BrowserAddress;
  std::string found;
  bool ok = edge ? platform::FindEdgePath(found, error) : platform::FindChromePath(found, error);
  if (!ok) {
    console::Log(std::string(edge ? "Error finding Edge path: " : "Error finding Chrome path: ") + error);
    return {};
  }
  RememberBrowserAddress(port, edge, found, language);
  return found;
}

std::string NotFound(bool edge, const std::string& lookedFor) {
  std::string install = edge ? "install Microsoft Edge" : "install Google Chrome or Chromium";
  return std::string(Name(edge)) + " was not found (" + lookedFor + "): " + install +
         ", or enter the browser's program path in the port's browser settings (\"Program path\")";
}

// Data of a successful open: in a mode that goes through the inspection port, whether the
// browsers trust its certificate, so that the page can offer to trust it.
boost::json::value InspectionTrust(const config::BrowserSetting& s) {
  boost::json::object data;
  if (IsSocks5(s.Mode)) return data;
  BrowserTrustCheck check = CheckBrowserTrust();
  if (!check.trusted) {
    data["ca_trusted"] = false;
    data["trust_store"] = check.store;
    if (!check.error.empty()) data["trust_error"] = check.error;
  }
  return data;
}

Response Open(std::int64_t port, bool edge) {
  LaunchState state = PrepareLaunch(port, edge);
  const config::BrowserSetting& s = state.setting;
  LaunchFolders folders = PortFolders(state.documentsDir, port, edge);
  if (!PortBrowser(state.documentsDir, port, edge).empty()) {
    SetOpenStatus(port, edge, 1);
    return JsonReturn(-1012, "It's already open");
  }
  std::string language = s.Language.empty() ? "zh-TW" : s.Language;
  std::string lookedFor;
  std::string address = BrowserAddress(port, edge, state, language, lookedFor);
  if (address.empty()) return JsonReturn(-1011, NotFound(edge, lookedFor));

  config::BrowserSetting used = s;
  used.Language = language;
  auto args = BrowserArguments(used, edge, port, state.httpPort, StartPage(state.testUrl), folders);
  if (s.CloseOther == 1) {
    std::vector<std::int64_t> others;
    OpenBrowsers running = OpenPorts(state.documentsDir);
    for (std::int64_t p : edge ? running.edge : running.chrome) {
      if (p != port) others.push_back(p);
    }
    EndPortBrowsers(state.documentsDir, others, edge);
  }
  // The browser writes its messages next to its profile: the last one explains a start that fails.
  std::string portDir = PortFolder(state.documentsDir, port, edge);
  platform::MakeDirs(portDir, 0700);
  std::vector<std::string> argv{address};
  argv.insert(argv.end(), args.begin(), args.end());
  console::Line(address + " " + Joined(args));
  platform::ProcessResult r = platform::StartLasting(argv, portDir + "/browser-output.log", kSettle);
  if (!r.ok) {
    console::Log("Failed to start command: " + r.error);
    SetOpenStatus(port, edge, 0);
    return JsonReturn(-1012, "Failed to start " + r.error);
  }
  SetOpenStatus(port, edge, 1);
  console::Log(std::string(edge ? "edge" : "chrome") + " started successfully");
  return JsonReturn(0, "success", InspectionTrust(s));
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

LaunchFolders PortFolders(const std::string& documentsDir, std::int64_t port, bool edge) {
  std::string dir = PortFolder(documentsDir, port, edge);
  return LaunchFolders{dir + "/data", dir + "/cache"};
}

std::string ProxySwitch(const std::string& mode, std::int64_t port, std::int64_t httpPort) {
  if (IsSocks5(mode)) return "--proxy-server=socks5://127.0.0.1:" + std::to_string(port);
  std::int64_t inspection = httpPort != 0 ? httpPort : port + kInspectionOffset;
  return "--proxy-server=http://127.0.0.1:" + std::to_string(inspection);
}

std::vector<std::string> BrowserArguments(const config::BrowserSetting& s, bool edge, std::int64_t port,
                                          std::int64_t httpPort, const std::string& startPage,
                                          const LaunchFolders& folders) {
  std::string language = s.Language.empty() ? "zh-TW" : s.Language;
  return {
      ProxySwitch(s.Mode, port, httpPort),
      startPage,
      "--lang=" + language,
      s.Incognito == 1 ? (edge ? "--inprivate" : "--incognito") : "",
      "--user-agent=" + s.Header,
      kProfileSwitch + folders.profile,
      "--disk-cache-dir=" + folders.cache,
  };
}

OpenBrowsers PortsWithOpenBrowsers() { return OpenPorts(Documents()); }

void CloseChrome(std::int64_t port) {
  std::string error;
  if (!platform::EndProcesses(PortBrowser(Documents(), port, false), "Chrome of port " + std::to_string(port), error)) {
    console::Log("Failed to close Chrome: " + error);
  }
  console::Log("Google Chrome closed successfully.");
}

void CloseEdge(std::int64_t port) {
  std::string error;
  if (!platform::EndProcesses(PortBrowser(Documents(), port, true), "Edge of port " + std::to_string(port), error)) {
    console::Log("Not Found Edge");
  }
  console::Log("Microsoft Edge closed successfully.");
}

Response OpenUse(const Request& req) {
  std::string portText = req.HasForm("port") ? req.Form("port") : "10001";
  std::string browse = req.HasForm("browse") ? req.Form("browse") : "chrome";
  if (portText.empty() || portText == "0") return JsonReturn(-1, "Port Empty");
  std::int64_t port = text::IntOrZero(portText);
  if (!config::Ports().Find(port)) return JsonReturn(-1, kNoSuchPort);
  return Open(port, browse != "chrome");
}

Response CloseUse(const Request& req) {
  std::string portText = req.Form("port");
  if (portText.empty() || portText == "0") return JsonReturn(-1, "Port Empty");
  std::int64_t port = text::IntOrZero(portText);
  bool chrome = req.Form("browse") == "chrome";
  if (chrome) CloseChrome(port);
  else CloseEdge(port);
  SetOpenStatus(port, !chrome, 0);
  return JsonReturn(0, "success");
}

}  // namespace vostek::api
