// The data-file reader on arbitrary text: what it reads, written and read again, is written the
// same way (the reader and writer agree), and the written text is valid JSON.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "config/models.hpp"
#include "util/json.hpp"

namespace config = vostek::config;
namespace json = vostek::json;

namespace {
std::string Write(const config::ProxyConfiguration& doc) { return json::EncodeIndented(config::ToJson(doc)); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto parsed = json::Parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!parsed) return 0;
  config::ProxyConfiguration doc;
  config::FromJson(*parsed, doc);
  std::string first = Write(doc);
  auto again = json::Parse(first);
  if (!again) std::abort();
  config::ProxyConfiguration doc2;
  config::FromJson(*again, doc2);
  if (Write(doc2) != first) std::abort();
  return 0;
}
