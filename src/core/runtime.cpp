#include "core/runtime.hpp"

#include <thread>
#include <vector>

#include "core/settings.hpp"

namespace vostek::core {

unsigned WorkerCount(unsigned n) { return n > 2 ? n / 2 : 1; }

unsigned WorkerThreads() {
  // Fixed at the first call, as the io_context made with it is: sessions ask on every start, and
  // counting the processors is a system call.
  static const unsigned count = [] {
    std::int64_t chosen = GetSettings().workerThreads;
    return chosen > 0 && chosen <= 256 ? static_cast<unsigned>(chosen)
                                       : WorkerCount(std::max(1u, std::thread::hardware_concurrency()));
  }();
  return count;
}

boost::asio::io_context& Io() {
  static boost::asio::io_context io(static_cast<int>(WorkerThreads()));
  return io;
}

boost::asio::thread_pool& BlockingPool() {
  // Requests of the interface wait here behind account service calls (up to their time-out),
  // port tests and process starts: enough threads that a few slow calls do not stall the rest.
  static boost::asio::thread_pool pool(16);
  return pool;
}

void RunWorkers() {
  auto guard = boost::asio::make_work_guard(Io());
  unsigned count = WorkerThreads();
  std::vector<std::thread> threads;
  for (unsigned i = 1; i < count; ++i) threads.emplace_back([] { Io().run(); });
  Io().run();
  for (auto& t : threads) t.join();
}

}  // namespace vostek::core
