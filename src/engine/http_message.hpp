// The parts of HTTP/1 messages that a proxy port needs to carry one exchange after another on a
// kept connection: where a head ends, how long the body that follows it is, and where a chunked
// body ends. Pure functions on bytes; the bytes themselves are forwarded as they came.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace vostek::engine {

// The largest head a proxy port reads, of a request or of a response.
inline constexpr std::size_t kMaxHeadBytes = 65536;

// Where the head ends: the index just past its blank line, or npos while it is incomplete. Lines
// may end in CRLF or in a bare LF (as some sites write them).
std::size_t HeadEnd(std::string_view bytes);

// True when a line of the head ends in LF without CR before it.
bool HasBareLineFeed(std::string_view head);
// The head with every bare LF turned into CRLF (the head parser accepts CRLF only).
std::string WithCrlfLineEnds(std::string_view head);

// How the body behind a head is delimited.
enum class BodyKind { None, Length, Chunked, UntilClose };

struct Framing {
  BodyKind body = BodyKind::None;
  std::uint64_t length = 0;     // BodyKind::Length
  bool keepAlive = true;        // the connection may carry another exchange afterwards
  bool upgrade = false;         // the request asks to switch protocols
  bool expectContinue = false;  // the client waits for "100 Continue" before its body
};

// How a whole request head frames its body.
Error RequestFraming(std::string_view head, Framing& out);

struct ResponseFrame {
  int status = 0;
  Framing framing;
};
// The status of a whole response head to a request of the given method, and its body's framing.
Error ResponseFraming(std::string_view head, std::string_view requestMethod, ResponseFrame& out);

// The head as the target receives it: the request line in origin form where the rewrite applies,
// without the Proxy-Authorization header, which is meant for the proxy alone, and without the
// hop-by-hop fields of the client's connection (Connection and the fields it names, Keep-Alive,
// Proxy-Connection, TE, Trailer, Upgrade). A request that asks to upgrade keeps its Upgrade and
// says "Connection: Upgrade" to the target.
std::string HeadForTarget(std::string_view head, bool upgrade = false);

// A response head as the client receives it: without the hop-by-hop fields of the target's
// connection (a switched protocol keeps its Upgrade and "Connection: Upgrade"), and with
// "Connection: close" when the proxy ends the client's connection after this answer.
std::string HeadForClient(std::string_view head, bool switched, bool closing);

// The head with one Host field, right after the request line, that names authority: a proxy
// replaces the Host it received with the request target's, so that the site serves the host the
// port's lists judged. An empty authority leaves the head as it is.
std::string WithTargetHost(std::string_view head, std::string_view authority);

// Follows a chunked body through the bytes given to it, so that exactly the body is forwarded.
class ChunkedScanner {
 public:
  // Takes bytes up to the end of the body at most; returns how many it took.
  std::size_t Feed(std::string_view bytes);
  bool Done() const { return state_ == State::Done; }
  bool Failed() const { return state_ == State::Failed; }
  // Inside chunk data: the bytes still due in this chunk (0 elsewhere).
  std::uint64_t DataDue() const { return state_ == State::Data ? due_ : 0; }

 private:
  enum class State { Size, Extension, Data, DataEnd, TrailerStart, Trailer, LastLf, Done, Failed };
  State state_ = State::Size;
  std::uint64_t due_ = 0;
  int digits_ = 0;  // significant digits of the size so far
  bool sawDigit_ = false;
};

}  // namespace vostek::engine
