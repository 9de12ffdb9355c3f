// Baseline for the log listing and statistics figures of bench/run.sh: read a JSON-lines file
// and parse every line into a JSON value with the same JSON library the program uses, nothing
// more. The file is the last command-line argument (after Google Benchmark's own flags).
#include <benchmark/benchmark.h>

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

namespace {

std::string jsonlPath;

void ReadAndParseJsonLines(benchmark::State& state) {
  std::size_t objects = 0;
  for (auto _ : state) {
    std::ifstream in(jsonlPath, std::ios::binary | std::ios::ate);
    const auto size = static_cast<std::size_t>(in.tellg());
    std::unique_ptr<char[]> bytes(new char[size]);
    in.seekg(0);
    in.read(bytes.get(), static_cast<std::streamsize>(size));
    const std::string_view content(bytes.get(), size);
    objects = 0;
    std::size_t start = 0;
    while (start < content.size()) {
      std::size_t end = content.find('\n', start);
      if (end == std::string_view::npos) break;
      boost::system::error_code ec;
      boost::json::value v = boost::json::parse(content.substr(start, end - start), ec);
      if (!ec && v.is_object()) ++objects;
      benchmark::DoNotOptimize(v);
      start = end + 1;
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
