#include "engine/http_message.hpp"

#include <boost/beast/core/buffers_prefix.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>

#include "engine/http_head.hpp"
#include "util/text.hpp"

namespace vostek::engine {

namespace http = boost::beast::http;

namespace {

template <bool isRequest>
Error ParseHead(std::string_view head, http::parser<isRequest, http::empty_body>& parser) {
  parser.eager(false);
  parser.header_limit(static_cast<std::uint32_t>(kMaxHeadBytes));
  // The body is not read here: any length is passed on.
  parser.body_limit(boost::none);
  boost::system::error_code ec;
  parser.put(boost::asio::buffer(head.data(), head.size()), ec);
  if (ec && ec != http::error::need_more)
    return "the " + std::string(isRequest ? "request" : "response") + " head cannot be read: " + ec.message();
  if (!parser.is_header_done())
    return std::string("the ") + (isRequest ? "request" : "response") + " head is incomplete";
  return Error{};
}

}  // namespace

std::size_t HeadEnd(std::string_view bytes) {
  size_t at = bytes.find("\r\n\r\n");
  return at == std::string_view::npos ? at : at + 4;
}

Error RequestFraming(std::string_view head, Framing& out) {
  http::request_parser<http::empty_body> parser;
  if (Error err = ParseHead(head, parser)) return err;
  const auto& msg = parser.get();
  out = Framing{};
  out.keepAlive = parser.keep_alive();
  out.upgrade = parser.upgrade();
  out.expectContinue = text::ToLower(std::string_view(msg[http::field::expect])) == "100-continue";
  if (parser.chunked()) {
    out.body = BodyKind::Chunked;
  } else if (msg.count(http::field::transfer_encoding) > 0) {
    // A coding without chunked last leaves the end of a request unknown.
    return "the request's Transfer-Encoding does not end in chunked";
  } else if (auto length = parser.content_length(); length && *length > 0) {
    out.body = BodyKind::Length;
    out.length = *length;
  }
  return Error{};
}

Error ResponseFraming(std::string_view head, std::string_view requestMethod, ResponseFrame& out) {
  http::response_parser<http::empty_body> parser;
  if (Error err = ParseHead(head, parser)) return err;
  out = ResponseFrame{};
  out.status = parser.get().result_int();
  out.framing.keepAlive = parser.keep_alive();
  const bool noBody =
      text::ToUpper(requestMethod) == "HEAD" || out.status / 100 == 1 || out.status == 204 || out.status == 304;
  if (noBody) return Error{};
  if (parser.chunked()) {
    out.framing.body = BodyKind::Chunked;
  } else if (auto length = parser.content_length()) {
    if (*length > 0) {
      out.framing.body = BodyKind::Length;
      out.framing.length = *length;
    }
  } else {
    out.framing.body = BodyKind::UntilClose;
    out.framing.keepAlive = false;
  }
  return Error{};
}

std::string HeadForTarget(std::string_view head) {
  std::string rewritten = RewriteHead(head);
  std::string out;
  out.reserve(rewritten.size());
  std::string_view rest = rewritten;
  bool first = true;
  while (!rest.empty()) {
    size_t lf = rest.find('\n');
    std::string_view line = rest.substr(0, lf == std::string_view::npos ? rest.size() : lf + 1);
    rest.remove_prefix(line.size());
    constexpr std::string_view kDropped = "proxy-authorization:";
    if (!first && line.size() >= kDropped.size() && text::ToLower(line.substr(0, kDropped.size())) == kDropped)
      continue;
    first = false;
    out += line;
  }
  return out;
}

std::string WithTargetHost(std::string_view head, std::string_view authority) {
  if (authority.empty()) return std::string(head);
  std::string out;
  out.reserve(head.size() + authority.size() + 8);
  std::string_view rest = head;
  bool first = true;
  while (!rest.empty()) {
    size_t lf = rest.find('\n');
    std::string_view line = rest.substr(0, lf == std::string_view::npos ? rest.size() : lf + 1);
    rest.remove_prefix(line.size());
    constexpr std::string_view kHost = "host:";
    if (!first && line.size() >= kHost.size() && text::ToLower(line.substr(0, kHost.size())) == kHost) continue;
    out += line;
    if (first) {
      out += "Host: ";
      out += authority;
      out += "\r\n";
      first = false;
    }
  }
  return out;
}

std::size_t ChunkedScanner::Feed(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size() && state_ != State::Done && state_ != State::Failed) {
    const char c = bytes[i];
    switch (state_) {
      case State::Size: {
        int v = text::HexValue(c);
        if (v >= 0) {
          if (++digits_ > 15) {
            state_ = State::Failed;
            return i;
          }
          due_ = due_ * 16 + static_cast<std::uint64_t>(v);
          ++i;
          break;
        }
        if (digits_ == 0) {
          state_ = State::Failed;
          return i;
        }
        state_ = State::Extension;
        break;  // the same byte is looked at as part of the extension
      }
      case State::Extension:
        ++i;
        if (c == '\n') {
          digits_ = 0;
          state_ = due_ == 0 ? State::TrailerStart : State::Data;
        }
        break;
      case State::Data: {
        std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(due_, bytes.size() - i));
        i += take;
        due_ -= take;
        if (due_ == 0) state_ = State::DataEnd;
        break;
      }
      case State::DataEnd:
        ++i;
        if (c == '\n') state_ = State::Size;
        else if (c != '\r') {
          state_ = State::Failed;
          return i - 1;
        }
        break;
      case State::TrailerStart:
        ++i;
        if (c == '\n') state_ = State::Done;
        else if (c == '\r') state_ = State::LastLf;
        else state_ = State::Trailer;
        break;
      case State::LastLf:
        ++i;
        state_ = c == '\n' ? State::Done : State::Trailer;
        break;
      case State::Trailer:
        ++i;
        if (c == '\n') state_ = State::TrailerStart;
        break;
      case State::Done:
      case State::Failed: break;
    }
  }
  return i;
}

}  // namespace vostek::engine
