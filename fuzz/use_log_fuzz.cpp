// The use-log read-back on an arbitrary file: the listing is valid JSON with one entry per line,
// and a record appended after it is listed first.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include <boost/json/value.hpp>
#include <unistd.h>

#include "monitor/uselog.hpp"
#include "util/json.hpp"

namespace monitor = vostek::monitor;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A private home for the logs folder.
  char dir[] = "/tmp/vostek-fuzz-XXXXXX";
  if (!mkdtemp(dir)) std::abort();
  setenv("HOME", dir, 1);
  std::filesystem::create_directories(std::string(dir) + "/Documents/VeldaManageProxy/logs");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view content(reinterpret_cast<const char*>(data), size);
  const std::string path = monitor::UseLogPath();
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
  } else {
    std::abort();
  }
  monitor::ReloadUseLog();
  size_t lines = 0;
  for (char c : content) lines += c == '\n';
  auto list = vostek::json::Parse(monitor::UseLogListJson());
  if (!list || !list->is_array() || list->get_array().size() != lines) std::abort();

  std::string rec = monitor::StoredRecordJson({.code = 200,
                                               .port = 1,
                                               .host = "h:1",
                                               .url = "u",
                                               .protocol = monitor::Protocol::Socks5,
                                               .durationMs = 2,
                                               .flows = 3});
  monitor::AppendUseLogLine(rec);
  auto after = vostek::json::Parse(monitor::UseLogListJson());
  bool tail = !content.empty() && content.back() != '\n';
  if (!after || after->get_array().size() != lines + 1 + (tail ? 1 : 0)) std::abort();
  const auto& first = after->get_array()[0].as_object();
  if (first.at("host") != "h:1" || first.at("key") != 0) std::abort();
  return 0;
}
