// An inspection port's reading of a site's or proxy's answer on arbitrary bytes: the head tidying
// for peers that end lines with a bare line feed, the status-line reader, the strict response
// parser, and the answer head passed back to the client with the body behind it.
// Input: the first byte picks the request method (odd: HEAD), the rest is what the peer sent.
// A tidied head has no bare line feed left and still ends where it ended; a status the parser
// reads is the one the status-line reader sees; the answer to the client parses back with the
// site's status and body.
#include <boost/beast/http.hpp>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "inspect/forward_messages.hpp"
#include "inspect/http_head.hpp"

namespace beast = boost::beast;
namespace http = beast::http;
using namespace vostek::inspect;

namespace {

std::string_view View(const beast::flat_buffer& buf) {
  return std::string_view(static_cast<const char*>(buf.data().data()), buf.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool head = data[0] & 1;
  std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  (void)StatusOfLine(bytes);

  beast::flat_buffer buf;
  if (!bytes.empty()) {
    auto space = buf.prepare(bytes.size());
    std::memcpy(space.data(), bytes.data(), bytes.size());
    buf.commit(bytes.size());
  }
  if (!TidyHead(buf)) {
    if (FindHeadEnd(View(buf)) != std::string_view::npos) std::abort();
    return 0;
  }
  std::string_view tidy = View(buf);
  size_t end = FindHeadEnd(tidy);
  if (end == std::string_view::npos || (!tidy.empty() && (tidy[0] == '\r' || tidy[0] == '\n'))) std::abort();
  for (size_t i = 0; i < end; ++i)
    if (tidy[i] == '\n' && (i == 0 || tidy[i - 1] != '\r')) std::abort();
  // Tidying twice changes nothing.
  std::string once(tidy);
  if (!TidyHead(buf) || View(buf) != once) std::abort();

  http::response_parser<http::string_body> p;
  p.header_limit(64 * 1024);
  p.body_limit(1024 * 1024);
  p.eager(true);
  if (head) p.skip(true);
  beast::error_code ec;
  std::size_t used = 0;
  while (!p.is_done()) {
    std::size_t n = p.put(boost::asio::buffer(once.data() + used, once.size() - used), ec);
    if (ec == http::error::need_more && p.is_header_done() && !p.is_done()) {
      // The peer closes: a body that runs to the end of the connection is whole then.
      p.put_eof(ec);
      break;
    }
    if (ec || n == 0) break;
    used += n;
  }
  if (ec || !p.is_done()) return 0;
  const auto& res = p.get();
  // Below 100 the exchange refuses the answer before passing it on.
  if (res.result_int() < 100) return 0;
  if (StatusOfLine(once) != static_cast<int>(res.result_int())) std::abort();

  // The answer to the client: the site's head made the client's, the body behind it as the
  // exchange streams it (in the framing the head announces).
  bool keepAlive = true;
  std::string body = res.body();
  std::optional<std::uint64_t> length;
  if (!head && p.content_length()) length = *p.content_length();
  http::response<http::string_body> answer{ToClientHead(res.base(), length, 11, head, keepAlive)};
  if (AnswerHasBody(res.result_int(), head)) answer.body() = body;
  std::ostringstream wire;
  wire << answer;
  http::response_parser<http::string_body> back;
  back.eager(true);
  if (head || answer.result_int() == 204 || answer.result_int() == 304 || answer.result_int() < 200) back.skip(true);
  std::string text = wire.str();
  used = 0;
  while (!back.is_done()) {
    std::size_t n = back.put(boost::asio::buffer(text.data() + used, text.size() - used), ec);
    if (ec == http::error::need_more && back.is_header_done()) back.put_eof(ec);
    if (ec || n == 0) break;
    used += n;
  }
  if (ec || !back.is_done() || back.get().result_int() != res.result_int()) std::abort();
  if (!back.get().body().empty() && back.get().body() != body) std::abort();
  return 0;
}
