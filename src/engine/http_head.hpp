// Protocol test of a first chunk and the request-line rewrite of plain HTTP requests (absolute
// form, as proxy clients send it, to origin form, as origin servers expect it). Pure functions.
#pragma once
#include <string>
#include <string_view>
#include <utility>

namespace vostek::engine {

// What the first bytes of a client say about its protocol: an HTTP request begins with a method
// token (any token: WebDAV, extensions) and a space (or the end of the line). Bytes that are all token characters so far
// may still become one, and the session waits for more of them.
enum class HttpStart { Yes, No, Undecided };
HttpStart LooksLikeHttp(std::string_view chunk);

// True when the bytes begin with a method token and a space or line end.
bool IsHTTP(std::string_view chunk);

// Rewrites the request line of a head that begins with this method (any letter case) and an
// absolute plain-HTTP URL to origin form. Returns (rewritten, new head); the head is returned
// unchanged when not rewritten.
std::pair<bool, std::string> ToOriginForm(std::string_view head, std::string_view method);

// The head to send to the target: the request line in origin form whatever its method, when its
// target is an absolute plain-HTTP URL; else the head as it is.
std::string RewriteHead(std::string_view head);

}  // namespace vostek::engine
