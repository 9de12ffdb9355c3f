#include "app/quit.hpp"

#include <boost/asio/signal_set.hpp>
#include <chrono>
#include <cstdio>
#include <future>
#include <thread>

#include "core/runtime.hpp"
#include "config/save.hpp"
#include "platform/exit.hpp"

namespace vostek::app {

void Quit() {
  auto saved = std::async(std::launch::async, [] { config::SaveAndPush(false); });
  // A save that is done is also joined, so no finished thread is left behind at the exit.
  if (saved.wait_for(std::chrono::milliseconds(1000)) == std::future_status::ready) saved.wait();
  // A save still under way writes a temporary file; the data file is never torn.
  ExitNow(0);
}

void InstallQuitSignals() {
  static boost::asio::signal_set signals(core::Io(), SIGINT, SIGTERM);
  signals.async_wait([](const boost::system::error_code& ec, int) {
    if (!ec) {
      // Quit blocks for up to a second: do it off the worker threads.
      std::thread([] { Quit(); }).detach();
    }
  });
}

}  // namespace vostek::app
