// Baseline for the log listing and statistics figures of bench/run.sh: read a JSON-lines file
// and parse every line into a JSON value with the same JSON library the program uses, nothing
// more. The file is the last command-line argument (after Google Benchmark's own flags).
#include <benchmark/benchmark.h>

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>
#include <cstdio>
#include <fstream>
#include <string_view>
#include <vector>
#include <string>

namespace {

std::string jsonlPath;

// Read in pieces, so that a log of gigabytes is parsed in constant memory too.
void ReadAndParseJsonLines(benchmark::State& state) {
  std::size_t objects = 0;
  std::vector<char> buffer(4 << 20);
  for (auto _ : state) {
    std::ifstream in(jsonlPath, std::ios::binary);
    objects = 0;
    std::string carry;
    auto parseLine = [&](std::string_view line) {
      boost::system::error_code ec;
      boost::json::value v = boost::json::parse(line, ec);
      if (!ec && v.is_object()) ++objects;
      benchmark::DoNotOptimize(v);
    };
    while (in) {
      in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
      const std::string_view content(buffer.data(), static_cast<std::size_t>(in.gcount()));
      std::size_t start = 0;
      for (std::size_t end; (end = content.find('\n', start)) != std::string_view::npos; start = end + 1) {
        if (carry.empty()) {
          parseLine(content.substr(start, end - start));
        } else {
          carry.append(content.substr(start, end - start));
          parseLine(carry);
          carry.clear();
        }
      }
      carry.append(content.substr(start));
    }
  }
  state.counters["objects"] = static_cast<double>(objects);
}
BENCHMARK(ReadAndParseJsonLines)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: jsonl_parse [benchmark flags] FILE.jsonl\n");
    return 2;
  }
  jsonlPath = argv[argc - 1];
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
