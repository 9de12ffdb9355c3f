// Protocol test of a first chunk and the request-line rewrite of plain HTTP requests (absolute
// form, as proxy clients send it, to origin form, as origin servers expect it). Pure functions.
#pragma once
#include <string>
#include <string_view>
#include <utility>

namespace vostek::engine {

// True when the bytes begin with a known method name, wholly in capitals or wholly lower case.
bool IsHTTP(std::string_view chunk);

// Rewrites the request line of a head that begins with this method (any letter case) and an
// absolute plain-HTTP URL to origin form. Returns (rewritten, new head); the head is returned
// unchanged when not rewritten.
std::pair<bool, std::string> ToOriginForm(std::string_view head, std::string_view method);

// The head to send to the target: the rewrite for GET, POST or OPTIONS that applies, or the head.
std::string RewriteHead(std::string_view head);

}  // namespace vostek::engine
