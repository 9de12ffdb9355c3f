// Head map and detail map of one HTTP exchange, as the interface shows them.
#pragma once
#include <boost/json/object.hpp>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace vostek::monitor {

// Flat map of an HTTP head: request or status line fields, header lines, "host", "Body".
using HeadMap = std::map<std::string, std::string>;

// A request or status head (and the body after it) read into a HeadMap.
HeadMap ParseHeadMap(std::string_view data);

// The map folded into one string and back, for a session that keeps it through a long relay: an
// idle tunnel then holds one allocation instead of a tree of them.
std::string FoldHeadMap(const HeadMap& head);
HeadMap UnfoldHeadMap(std::string_view folded);

// {"body":…,"headers":[General, Request Headers, Response Headers],"time":durationMs}
boost::json::object DetailMap(const HeadMap& requestInfo, std::int64_t durationMs);

}  // namespace vostek::monitor
