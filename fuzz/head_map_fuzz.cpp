// The head map and detail map of an exchange on arbitrary bytes; the detail map must encode to
// JSON that parses again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <boost/json/value.hpp>

#include "monitor/detail_maps.hpp"
#include "util/json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto head = vostek::monitor::ParseHeadMap(bytes);
  head["Username"] = "user";
  auto detail = vostek::monitor::DetailMap(head, static_cast<std::int64_t>(size));
  if (!vostek::json::Parse(vostek::json::Encode(boost::json::value(std::move(detail))))) std::abort();
  return 0;
}
