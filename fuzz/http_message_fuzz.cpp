// The HTTP/1 framing a proxy port reads on kept connections, on arbitrary bytes: request and
// response heads, the head passed on to the target, and the end of a chunked body, which must
// be found the same however the bytes are cut.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/http_message.hpp"

using namespace vostek::engine;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::size_t end = HeadEnd(bytes);
  if (end != std::string_view::npos) {
    std::string_view head = bytes.substr(0, end);
    Framing request;
    if (!RequestFraming(head, request) && request.body == BodyKind::Length && request.length == 0) std::abort();
    ResponseFrame response;
    (void)ResponseFraming(head, "GET", response);
    std::string target = HeadForTarget(head);
    if (target.size() > head.size() + 1) std::abort();  // the request line may gain one "/"
  }
  // The chunked body: whole, and one byte at a time.
  ChunkedScanner whole;
  std::size_t takenWhole = whole.Feed(bytes);
  ChunkedScanner bytewise;
  std::size_t takenBytewise = 0;
  for (std::size_t i = 0; i < size && !bytewise.Done() && !bytewise.Failed(); ++i)
    takenBytewise += bytewise.Feed(bytes.substr(i, 1));
  if (whole.Done() != bytewise.Done() || whole.Failed() != bytewise.Failed()) std::abort();
  if (whole.Done() && takenWhole != takenBytewise) std::abort();
  if (takenWhole > size) std::abort();
  return 0;
}
