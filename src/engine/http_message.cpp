#include "engine/http_message.hpp"

#include <boost/beast/core/buffers_prefix.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <algorithm>
#include <vector>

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
  // A line end is LF with an optional CR before it; the head ends at the first empty line.
  for (size_t lf = bytes.find('\n'); lf != std::string_view::npos; lf = bytes.find('\n', lf + 1)) {
    size_t next = lf + 1;
    if (next < bytes.size() && bytes[next] == '\r') ++next;
    if (next < bytes.size() && bytes[next] == '\n') return next + 1;
  }
  return std::string_view::npos;
}

bool HasBareLineFeed(std::string_view head) {
  for (size_t lf = head.find('\n'); lf != std::string_view::npos; lf = head.find('\n', lf + 1))
    if (lf == 0 || head[lf - 1] != '\r') return true;
  return false;
}

std::string WithCrlfLineEnds(std::string_view head) {
  std::string out;
  out.reserve(head.size() + 16);
  for (size_t i = 0; i < head.size(); ++i) {
    if (head[i] == '\n' && (i == 0 || head[i - 1] != '\r')) out += '\r';
    out += head[i];
  }
  return out;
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

namespace {

// The field name of a header line, lower-cased; empty for the request or status line.
std::string FieldName(std::string_view line) {
  size_t colon = line.find(':');
  if (colon == std::string_view::npos) return {};
  return text::ToLower(text::Trim(line.substr(0, colon), " \t"));
}

// The fields of a head that stay on its own connection: the fixed hop-by-hop ones and those its
// Connection fields name.
struct HopByHop {
  std::vector<std::string> named;  // lower-cased
  bool keepUpgrade = false;
  bool dropProxyLogin = false;

  bool Drops(std::string_view name) const {
    static constexpr std::string_view kFixed[] = {"connection", "keep-alive", "proxy-connection", "te", "trailer"};
    if (std::find(std::begin(kFixed), std::end(kFixed), name) != std::end(kFixed)) return true;
    if (name == "upgrade") return !keepUpgrade;
    if (name == "proxy-authorization") return dropProxyLogin;
    return std::find(named.begin(), named.end(), name) != named.end();
  }
};

HopByHop HopByHopFields(std::string_view head, bool keepUpgrade, bool dropProxyLogin) {
  HopByHop fields{.named = {}, .keepUpgrade = keepUpgrade, .dropProxyLogin = dropProxyLogin};
  for (size_t at = head.find('\n'); at != std::string_view::npos && at + 1 < head.size();) {
    const size_t start = at + 1;
    at = head.find('\n', start);
    std::string_view line = head.substr(start, at == std::string_view::npos ? head.size() - start : at - start);
    constexpr std::string_view kConnection = "connection:";
    if (line.size() < kConnection.size() || text::ToLower(line.substr(0, kConnection.size())) != kConnection) continue;
    std::string_view options = text::Trim(line.substr(kConnection.size()), " \t\r");
    while (!options.empty()) {
      const size_t comma = options.find(',');
      std::string name = text::ToLower(text::Trim(options.substr(0, comma), " \t"));
      options = comma == std::string_view::npos ? std::string_view() : options.substr(comma + 1);
      if (!name.empty() && name != "upgrade") fields.named.push_back(std::move(name));
    }
  }
  return fields;
}

// The next line of a head, with its line end; rest moves past it.
std::string_view TakeLine(std::string_view& rest) {
  const size_t lf = rest.find('\n');
  const std::string_view line = rest.substr(0, lf == std::string_view::npos ? rest.size() : lf + 1);
  rest.remove_prefix(line.size());
  return line;
}

// The head without the fields that stay on their connection, with the added line before its
// blank line.
std::string WithoutFields(std::string_view head, const HopByHop& dropped, std::string_view added) {
  std::string out;
  out.reserve(head.size() + added.size());
  std::string_view rest = head;
  bool first = true;
  while (!rest.empty()) {
    const std::string_view line = TakeLine(rest);
    const bool blank = line == "\r\n" || line == "\n";
    if (blank) {
      out += added;
      out += line;
      out += rest;
      break;
    }
    if (!first && dropped.Drops(FieldName(line))) continue;
    first = false;
    out += line;
  }
  return out;
}

}  // namespace

std::string HeadForTarget(std::string_view head, bool upgrade) {
  return WithoutFields(RewriteHead(head), HopByHopFields(head, upgrade, true),
                       upgrade ? "Connection: Upgrade\r\n" : "");
}

std::string HeadForClient(std::string_view head, bool switched, bool closing) {
  std::string_view added = switched ? "Connection: Upgrade\r\n" : closing ? "Connection: close\r\n" : "";
  return WithoutFields(head, HopByHopFields(head, switched, false), added);
}

std::string WithTargetHost(std::string_view head, std::string_view authority) {
  if (authority.empty()) return std::string(head);
  std::string out;
  out.reserve(head.size() + authority.size() + 8);
  std::string_view rest = head;
  bool first = true;
  while (!rest.empty()) {
    const std::string_view line = TakeLine(rest);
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
          // Leading zeros add nothing to the size, so they do not count against its limit.
          if ((due_ > 0 || v > 0) && ++digits_ > 15) {
            state_ = State::Failed;
            return i;
          }
          due_ = due_ * 16 + static_cast<std::uint64_t>(v);
          sawDigit_ = true;
          ++i;
          break;
        }
        if (!sawDigit_) {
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
          sawDigit_ = false;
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
