// Protocol test of a first chunk and the request-line rewrite of plain HTTP requests (absolute
// form, as proxy clients send it, to origin form, as origin servers expect it). Pure functions.
#pragma once
#include <string>
#include <string_view>
#include <utility>

namespace vostek::engine {

// True when the bytes begin with a known method name, wholly in capitals or wholly lower case.
bool IsHTTP(std::string_view chunk);

// Each returns (rewritten, new head); the head is returned unchanged when not rewritten.
std::pair<bool, std::string> SetHttpGet(std::string_view head);
std::pair<bool, std::string> SetHttpPOST(std::string_view head);
std::pair<bool, std::string> SetHttpOPTIONS(std::string_view head);

// The head to send to the target: the first of the three rewrites that applies, or the head.
std::string RewriteHead(std::string_view head);

}  // namespace vostek::engine
