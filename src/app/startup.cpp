#include "app/startup.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <cstdio>
#include <thread>

#include "api/log_retention.hpp"
#include "app/product_service.hpp"
#include "app/quit.hpp"
#include "web/routes.hpp"
#include "app/running_instance.hpp"
#include "core/descriptor_budget.hpp"
#include "core/runtime.hpp"
#include "core/settings.hpp"
#include "templates/templates.hpp"
#include "app/tray.hpp"
#include "web/web_service.hpp"
#include "config/account_service.hpp"
#include "config/files.hpp"
#include "config/load.hpp"
#include "config/save.hpp"
#include "config/session_schedule.hpp"
#include "engine/listener.hpp"
#include "inspect/http_proxy.hpp"
#include "monitor/monitor_server.hpp"
#include "monitor/uselog.hpp"
#include "platform/desktop.hpp"
#include "platform/network.hpp"
#include "platform/resources.hpp"
#include "platform/console.hpp"
#include "util/text.hpp"
#include "platform/exit.hpp"

namespace vostek::app {
namespace {

void PrintBanner() {
  console::Line("Started Run Vostek Proxy Manager");
  console::Line("Started Date: " + text::LocalTime("%Y-%m-%d %H:%M:%S %Z"));
  console::Line("Host Name: " + platform::GetInternalIp());
}

// Save and sync: one pass at once, then 10 seconds after the end of each pass. The passes
// write files, so they run on the blocking pool.
void StartSaveAndSync() {
  auto timer = std::make_shared<boost::asio::steady_timer>(core::Io());
  auto pass = std::make_shared<std::function<void()>>();
  *pass = [timer, pass] {
    boost::asio::post(core::BlockingPool(), [timer, pass] {
      config::SaveAndPush();
      timer->expires_after(std::chrono::seconds(10));
      timer->async_wait([pass](const boost::system::error_code& ec) {
        if (!ec) (*pass)();
      });
    });
  };
  (*pass)();
}

// Every page template of the shipped views folder; one that does not parse stops the program.
void LoadPageTemplates() {
  templates::TemplateSet set;
  std::string error;
  if (!templates::LoadTemplates(platform::ResourcePath("views"), set, error)) {
    console::Log(error);
    ExitNow(1);
  }
  templates::InstallTemplates(std::move(set));
}

std::string InterfaceAddress(std::int64_t apiPort) { return "http://127.0.0.1:" + std::to_string(apiPort) + "/"; }

// Said whenever no browser shows the interface by itself: started without a desktop browser, or
// with open_browser off, the user still learns where to go.
void SayWhereTheInterfaceIs(std::int64_t apiPort) { console::Line("The interface is at " + InterfaceAddress(apiPort)); }

}  // namespace

void OpenUrl(std::int64_t apiPort) {
  std::this_thread::sleep_for(std::chrono::milliseconds(core::GetSettings().startupPauseMs));
  std::string failed = platform::OpenAddress(InterfaceAddress(apiPort));
  console::Line(failed.empty() ? "<nil>" : failed);
  if (!failed.empty()) SayWhereTheInterfaceIs(apiPort);
}

namespace {

// A second start of a desktop program shows the first: when this manager already answers on the
// API port, its page is opened and this start ends with status 0. Otherwise the API and the
// monitoring ports are taken now, before the tray, the listeners or any file, so that a port
// held by another program ends this start with a line that names the port (standard error: the
// console log is still on) and status 1.
void TakeOwnPortsOrShowTheRunningManager(std::int64_t apiPort) {
  if (ManagerAnswersOn(apiPort)) {
    console::Line("Vostek Proxy Manager already runs at http://127.0.0.1:" + std::to_string(apiPort) +
                  "/ : opening its page");
    if (core::GetSettings().openBrowser) OpenUrl(apiPort);
    ExitNow(0);
  }
  std::string error;
  if (!web::OpenWebService(apiPort, error)) {
    console::Log("The API port " + std::to_string(apiPort) + " cannot be opened: " + error +
                 ". Another program holds it; start with -api_port and a free port.");
    ExitNow(1);
  }
  const std::int64_t monitorPort = core::GetSettings().monitorPort;
  if (Error e = monitor::StartMonitorServer(monitorPort, apiPort)) {
    console::Log("ListenAndServe:" + e.Message() + ". The monitoring port " + std::to_string(monitorPort) +
                 " cannot be opened: another program holds it; set monitor_port to a free port.");
    ExitNow(1);
  }
}

}  // namespace

void InitProxy(std::int64_t apiPort) {
  // Before any socket or file: every port holds two listening sockets for as long as it lives.
  core::RaiseOpenFileLimitForPorts();
  TakeOwnPortsOrShowTheRunningManager(apiPort);
  InstallQuitSignals();
  StartTray(apiPort);
  config::SetUpDataFile();
  // The use log's index is checked and its statistics counted in the background.
  monitor::StartUseLog();
  api::StartLogRetention();
  std::vector<std::int64_t> startList = config::LoadPortStore();
  inspect::InstallInspection();
  engine::StartListeners(startList);
  config::StartSessionSchedule();
  PrintBanner();
  web::RegisterApiRoutes();
  config::InstallAccountPush();
  // The rest of start-up waits for the product service and the user's answer to a version
  // offer, while the listeners already serve on the workers.
  std::thread([apiPort] {
    std::this_thread::sleep_for(std::chrono::milliseconds(core::GetSettings().startupPauseMs));
    StatsUp();
    VersionInit();
    StartSaveAndSync();
    if (core::GetSettings().openBrowser) {
      boost::asio::post(core::BlockingPool(), [apiPort] { OpenUrl(apiPort); });
    }
    LoadPageTemplates();
    web::RegisterPageRoutes();
    if (!core::GetSettings().openBrowser) SayWhereTheInterfaceIs(apiPort);
    web::ServeWebService();
  }).detach();
  core::RunWorkers();
}

}  // namespace vostek::app
