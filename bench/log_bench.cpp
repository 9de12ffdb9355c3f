// The log page, the statistics and the download against a plain JSON-lines parse of the same
// use log, and what a record costs with a monitoring page connected, at two log sizes.
//
//   build/log_bench --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/json.hpp>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "api/logs.hpp"
#include "api/stats.hpp"
#include "core/runtime.hpp"
#include "monitor/monitor_server.hpp"
#include "monitor/uselog.hpp"
#include "util/json.hpp"

using namespace vostek;
namespace fs = std::filesystem;

namespace {

fs::path TempHome() {
  static fs::path home = [] {
    fs::path h = fs::temp_directory_path() / ("log-bench-" + monitor::NewUuid());
    fs::create_directories(h);
    setenv("HOME", h.c_str(), 1);
    return h;
  }();
  return home;
}

// A use log of n records shaped like real ones: refusals, relayed sessions over a few dozen
// hosts and ports, some captured exchanges with a detail map as result.
void MakeUseLog(std::int64_t n) {
  TempHome();
  fs::create_directories(fs::path(monitor::UseLogPath()).parent_path());
  std::ofstream out(monitor::UseLogPath(), std::ios::binary | std::ios::trunc);
  for (std::int64_t i = 0; i < n; ++i) {
    std::string host = "host" + std::to_string(i % 37) + ".example.com";
    std::int64_t port = 10000 + i % 25;
    if (i % 10 == 0) {
      out << monitor::StoredRecordJson({.code = -1,
                                        .port = port,
                                        .status = "Unsupported protocol",
                                        .troubleshooting = "Unsupported protocol"})
          << '\n';
    } else if (i % 10 == 1) {
      boost::json::object detail{{"Request Headers", boost::json::object{{"Accept", "*/*"}, {"User-Agent", "curl"}}}};
      boost::json::value result = boost::json::object{{"body", "<html>…</html>"}, {"time", 12}};
      out << monitor::StoredRecordJson({.code = 200,
                                        .port = port,
                                        .status = "OK",
                                        .host = "https://" + host + "/page?i=" + std::to_string(i),
                                        .protocol = monitor::Protocol::Https,
                                        .result = result,
                                        .durationMs = 12,
                                        .flows = 5120,
                                        .detail = detail})
          << '\n';
    } else {
      out << monitor::StoredRecordJson({.code = 200,
                                        .port = port,
                                        .status = "success",
                                        .host = host + ":443",
                                        .url = host + ":443",
                                        .protocol = monitor::Protocol::Socks5,
                                        .durationMs = 30 + i % 500,
                                        .flows = 1000 + i * 7 % 900000})
          << '\n';
    }
  }
  out.close();
  monitor::ReloadUseLog();
}

void EnsureLog(std::int64_t n) {
  static std::int64_t made = -1;
  if (made != n) {
    MakeUseLog(n);
    made = n;
  }
}

// The baseline: read the file and parse every line on its own.
void BM_PlainJsonLinesParse(benchmark::State& state) {
  EnsureLog(state.range(0));
  for (auto _ : state) {
    std::ifstream in(monitor::UseLogPath(), std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), {});
    std::vector<boost::json::value> records;
    size_t start = 0;
    for (size_t lf; (lf = content.find('\n', start)) != std::string::npos; start = lf + 1) {
      boost::system::error_code ec;
      records.push_back(boost::json::parse(std::string_view(content).substr(start, lf - start), ec));
    }
    benchmark::DoNotOptimize(records.data());
  }
}

template <api::Response (*Handler)(const api::Request&)>
void BM_Handler(benchmark::State& state) {
  EnsureLog(state.range(0));
  api::Request req;
  req.method = "POST";
  Handler(req);  // the first call loads the use log into memory
  size_t bytes = 0;
  for (auto _ : state) {
    auto r = Handler(req);
    bytes = r.body.size();
    benchmark::DoNotOptimize(r.body.data());
  }
  state.counters["reply_MB"] = static_cast<double>(bytes) / 1e6;
}

// What one list for the monitoring page costs to write, frame by frame into one reused buffer as
// the monitoring server writes it (without the socket).
void BM_MonitorListFrames(benchmark::State& state) {
  EnsureLog(state.range(0));
  auto lines = monitor::TakeUseLogSnapshot();
  std::string frame;
  size_t bytes = 0;
  for (auto _ : state) {
    size_t key = 0;
    bytes = 0;
    for (bool last = false; !last;) {
      frame.clear();
      last = monitor::AppendReadBackList(lines, key, frame, 256 * 1024);
      bytes += frame.size();
      benchmark::DoNotOptimize(frame.data());
    }
  }
  state.counters["list_MB"] = static_cast<double>(bytes) / 1e6;
}

// The monitoring server on the worker pool and one page that reads every message.
class MonitorPage {
 public:
  MonitorPage() {
    std::int64_t port = 0;
    for (port = 20000 + getpid() % 20000; port < 65000; port += 7) {
      // The page sends no Origin, so the API port it would come from does not matter here.
      if (!monitor::StartMonitorServer(port, 9966)) break;
    }
    worker_ = std::thread([] {
      auto guard = boost::asio::make_work_guard(core::Io());
      core::Io().run();
    });
    reader_ = std::thread([this, port] { Read(port); });
    while (!connected_) std::this_thread::yield();
  }
  std::atomic<std::int64_t> messages{0};

 private:
  void Read(std::int64_t port) {
    namespace beast = boost::beast;
    boost::asio::io_context io;
    beast::websocket::stream<boost::asio::ip::tcp::socket> ws(io);
    ws.next_layer().connect({boost::asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)});
    ws.read_message_max(0);
    ws.handshake("127.0.0.1", "/monitoring");
    connected_ = true;
    beast::flat_buffer buffer;
    boost::system::error_code ec;
    for (;;) {
      ws.read(buffer, ec);
      if (ec) return;
      buffer.consume(buffer.size());
      ++messages;
    }
  }
  std::atomic<bool> connected_{false};
  std::thread worker_, reader_;
};

// Per-record latency of WriteUsageRecord, with the monitoring page connected; with range(1) set, a log
// page lists the whole use log over and over at the same time.
void BM_WriteUsageRecordWithPage(benchmark::State& state) {
  static MonitorPage* page = new MonitorPage();  // lives until the process ends
  EnsureLog(state.range(0));
  monitor::GetUseLog();
  std::atomic<bool> stop{false};
  std::thread lister;
  if (state.range(1)) {
    lister = std::thread([&] {
      api::Request req;
      while (!stop) benchmark::DoNotOptimize(api::LogRecord(req).body.size());
    });
  }
  std::int64_t before = page->messages;
  std::vector<double> micros;
  micros.reserve(static_cast<size_t>(state.max_iterations));
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    monitor::WriteUsageRecord({.code = 200,
                               .port = 10001,
                               .status = "success",
                               .host = "bench.example:443",
                               .protocol = monitor::Protocol::Socks5,
                               .durationMs = 25,
                               .flows = 4096});
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  }
  stop = true;
  if (lister.joinable()) lister.join();
  std::sort(micros.begin(), micros.end());
  state.counters["p99_us"] = micros[micros.size() * 99 / 100];
  state.counters["max_us"] = micros.back();
  state.counters["lists_sent"] = static_cast<double>(page->messages - before);
}

}  // namespace

BENCHMARK(BM_PlainJsonLinesParse)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Handler, api::LogRecord)->Name("LogRecord")->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Handler, api::StatsLog)->Name("StatsLog")->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Handler, api::DownloadLog)->Name("DownloadLog")->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MonitorListFrames)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteUsageRecordWithPage)
    ->Args({1000, 0})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->ArgNames({"records", "listing"})
    ->Iterations(2000)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(TempHome(), ec);
  std::fflush(stdout);
  _exit(0);  // the monitoring page and the worker threads are not joined
}
