// Reading the use log a page at a time, through its index: the log page's pages and searches,
// and the whole listing and the downloads sent as they are read, in constant memory.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "monitor/uselog.hpp"

namespace vostek::api {

// The filter fields as the handlers read them; port already as PortSelection gives it.
struct LogQuery {
  std::string port, filter, cate, address, protocol;
};

// One matching line: its number in the file and its text.
struct LogMatch {
  std::uint64_t row = 0;
  std::string line;
  // As the index has them: with monitor::kStoredShape, where "detail" begins (else 0), and the
  // line's "create_at".
  std::uint16_t detailTail = 0;
  std::int64_t createAt = 0;
};

// Walks the lines below a starting line, newest first, a block at a time, and keeps those that
// pass the filter. Lines are read only when the index cannot decide.
class LogMatcher {
 public:
  LogMatcher(const monitor::UseLogReader& reader, const LogQuery& query, std::uint64_t below);
  // The matches of the next block, newest first, appended; false once the oldest line is passed.
  bool NextBlock(std::vector<LogMatch>& out);
  // Lines below this one are not looked at yet.
  std::uint64_t Position() const { return below_; }
  // Does this line (read from the file) pass the filter?
  bool Passes(const monitor::UseLogLine& line) const;

 private:
  struct Plan;
  const monitor::UseLogReader& reader_;
  LogQuery query_;
  std::uint64_t below_;
  std::shared_ptr<const Plan> plan_;
};

// The page of up to `limit` records older than the cursor `before` (empty: the newest), as the
// data of the listing: {"list":[…],"next":"…","total":n}. A search stops after `budget` with
// what it found so far and a cursor to go on from. False (and out untouched) when the cursor is
// no cursor.
bool AppendLogPage(std::string& out, const LogQuery& query, std::size_t limit, const std::string& before,
                   std::chrono::steady_clock::duration budget);

// The whole listing's envelope, newest first by "create_at" (records of the same second newest
// line first); data null when nothing matches.
std::function<bool(std::string&)> StreamLogList(const LogQuery& query);
// The download: the matching records in the order of the log, newest line first; as indented
// JSON (null when nothing matches) or as CSV.
std::function<bool(std::string&)> StreamLogDownload(const LogQuery& query, bool csv);

}  // namespace vostek::api
