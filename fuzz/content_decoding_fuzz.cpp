// A site's response body and its Content-Encoding, as the HAR export reads them: unpacking any
// bytes ends without a fault and within its limit, and the HAR entry made of them is valid JSON
// from which the body's bytes come back whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "inspect/content_decoding.hpp"
#include "inspect/har.hpp"
#include "util/json.hpp"
#include "util/text.hpp"

using namespace vostek;
using namespace vostek::inspect;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  static const char* codings[] = {"gzip", "deflate", "br"};
  const char* coding = codings[size % 3];
  if (auto out = DecodeContent(coding, in, 1 << 20); out && out->size() > (1u << 20)) std::abort();

  StoredExchange e;
  e.Id = "fuzz";
  e.Pair.URL = std::string("http://h/?") + std::string(in.substr(0, 64));
  e.Pair.ResponseHeader["Content-Encoding"] = {coding};
  e.Pair.ResponseHeader["Set-Cookie"] = {std::string(in.substr(0, 32))};
  e.Pair.ResponseBody = std::string(in);
  e.Pair.ResponseBodyLength = size + (size & 1);  // every other input counts as cut
  auto parsed = json::Parse(HarLogText({e}, "fuzz"));
  if (!parsed) std::abort();
  const auto& content = parsed->at("log").at("entries").at(0).at("response").at("content").as_object();
  if (content.contains("compression")) return 0;  // unpacked: its own text
  std::string text(content.at("text").as_string());
  if (content.contains("encoding")) {
    std::string bytes;
    if (!text::Base64Decode(text, bytes) || bytes != in) std::abort();
  } else if (!in.starts_with(text)) {
    std::abort();
  }
  return 0;
}
