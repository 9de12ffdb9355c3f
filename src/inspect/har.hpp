// Stored exchanges as HAR 1.2, the archive format that browsers' developer tools and HAR viewers
// open. A body that is not valid UTF-8 is given in Base64 ("encoding": "base64"), so the archive
// is valid JSON whatever the sites sent; a body the capture cut says so ("comment" and
// "_truncated"), and its "size" is the whole length that passed.
#pragma once
#include <boost/json/object.hpp>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "inspect/exchange_store.hpp"

namespace vostek::inspect {

bool IsValidUtf8(std::string_view bytes);

// A body as HAR carries it: the text itself when it is valid UTF-8 (a multi-byte character that
// the cut split at the end is left out), else Base64.
struct HarBody {
  std::string text;
  bool base64 = false;
};
HarBody HarBodyOf(const std::string& kept, bool cut);

// "2024-03-05T13:07:15.123Z"
std::string HarTime(std::int64_t unixMs);

// "a=1&b=x%20y" -> [{"name":"a","value":"1"},{"name":"b","value":"x y"}]
boost::json::array HarQueryString(std::string_view url);

boost::json::object HarEntry(const StoredExchange& exchange);

// {"log": {"version": "1.2", "creator": …, "pages": [], "entries": […]}} written as the
// exchanges are read, one entry at a time: the start, each entry, the end.
void AppendHarStart(std::string& out, const std::string& creatorVersion);
void AppendHarEntry(std::string& out, const StoredExchange& exchange, bool first);
void AppendHarEnd(std::string& out);
// The whole archive of a few exchanges at once.
std::string HarLogText(const std::vector<StoredExchange>& exchanges, const std::string& creatorVersion);

}  // namespace vostek::inspect
