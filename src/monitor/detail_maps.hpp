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

HeadMap parseHTTPRequest(std::string_view data);

// {"body":…,"headers":[General, Request Headers, Response Headers],"time":timeDue}
boost::json::object dealRequestMap(const HeadMap& requestInfo, std::int64_t timeDue);

}  // namespace vostek::monitor
