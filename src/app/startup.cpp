#include "app/startup.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <thread>

#include "app/quit.hpp"
#include "app/runtime.hpp"
#include "app/settings.hpp"
#include "config/files.hpp"
#include "config/load.hpp"
#include "config/save.hpp"
#include "engine/listener.hpp"
#include "monitor/monitor_server.hpp"
#include "platform/network.hpp"
#include "platform/process.hpp"
#include "util/console.hpp"
#include "util/text.hpp"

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
  auto timer = std::make_shared<boost::asio::steady_timer>(Io());
  auto pass = std::make_shared<std::function<void()>>();
  *pass = [timer, pass] {
    boost::asio::post(BlockingPool(), [timer, pass] {
      config::DealLists();
      timer->expires_after(std::chrono::seconds(10));
      timer->async_wait([pass](const boost::system::error_code& ec) {
        if (!ec) (*pass)();
      });
    });
  };
  (*pass)();
}

}  // namespace

void OpenUrl(std::int64_t apiPort) {
  std::this_thread::sleep_for(std::chrono::milliseconds(GetSettings().startupPauseMs));
  std::string url = "http://127.0.0.1:" + std::to_string(apiPort) + "/";
  auto r = platform::StartProcess({"xdg-open", url}, true);
  console::Line(r.ok ? "<nil>" : r.error);
}

void InitProxy(std::int64_t apiPort) {
  InstallQuitSignals();
  config::InitConfig();
  std::vector<std::int64_t> startList = config::LoadStores();
  config::FillConnectPortMap();
  engine::StartListeners(startList);
  PrintBanner();
  monitor::InitWebSocket();
  StartSaveAndSync();
  if (GetSettings().openBrowser) {
    boost::asio::post(BlockingPool(), [apiPort] { OpenUrl(apiPort); });
  }
  RunWorkers();
}

}  // namespace vostek::app
