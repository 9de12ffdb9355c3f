// The protocol test and the request-line rewrite on arbitrary heads: only the request line may
// change, and a rewritten line keeps the client's method.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/http_head.hpp"

using namespace vostek::engine;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view head(reinterpret_cast<const char*>(data), size);
  (void)IsHTTP(head);
  for (std::string_view method : {"GET", "POST", "OPTIONS"}) {
    auto [rewritten, out] = ToOriginForm(head, method);
    if (!rewritten) {
      if (out != head) std::abort();
      continue;
    }
    size_t space = head.find(' ');
    if (space == std::string_view::npos || out.compare(0, space + 1, head.substr(0, space + 1)) != 0) std::abort();
    size_t lf = head.find('\n');
    if (lf != std::string_view::npos) {
      size_t outLf = out.find('\n');
      if (outLf == std::string::npos || std::string_view(out).substr(outLf) != head.substr(lf)) std::abort();
    }
  }
  std::string sent = RewriteHead(head);
  if (sent.size() > head.size() + 1) std::abort();  // origin form is never longer, but for the added "/"
  return 0;
}
