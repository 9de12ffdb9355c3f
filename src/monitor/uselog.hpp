// Usage records and the use log (use.log in the logs folder, one JSON object per line).
//
// The log is never held in memory: records are appended to the file and described by a compact
// index beside it (see uselog_index.hpp), and the traffic sums of the statistics are kept as
// records arrive. Pages of the log are read from the file through the index.
#pragma once
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "monitor/usage_record.hpp"
#include "monitor/uselog_index.hpp"
#include "monitor/uselog_lines.hpp"
#include "monitor/uselog_totals.hpp"
#include "util/error.hpp"

namespace vostek::monitor {

// Checks the index against the file (rebuilding it when it does not fit) and counts the
// statistics, in the background. Without this call the same happens at the first use.
void StartUseLog();

// Stores one usage record in the use log and tells the monitoring client. The record is gathered
// with others and written within moments by the gathered writer's thread (FlushGatheredWriters
// writes it at once); whatever reads the log writes the gathered records first. Never waits for
// the file or the monitoring client.
void WriteUsageRecord(UsageRecord record);

struct UseLogFiles;

// The use log at one moment: its lines stay readable as they were while records are appended
// and while the log is cleared or trimmed (a line that is gone by then reads as missing).
class UseLogReader {
 public:
  UseLogReader() = default;
  std::uint64_t Count() const { return count_; }
  // Sequence number of line 0; a line's number base + line survives clearing and trimming.
  std::uint64_t Base() const { return base_; }
  // Entries of the lines [from, to), oldest first.
  bool Entries(std::uint64_t from, std::uint64_t to, std::vector<IndexEntry>& out) const;
  // Bytes of the file.
  bool Bytes(std::uint64_t offset, std::size_t size, std::string& out) const;
  // The text of one line (without its line feed); false when it cannot be read any more.
  bool LineText(const IndexEntry& e, std::string& out) const;

 private:
  friend UseLogReader OpenUseLogReader();
  std::shared_ptr<const UseLogFiles> files_;
  std::uint64_t count_ = 0, base_ = 0;
};

// Waits until the index describes the whole file (at start, while it is rebuilt).
UseLogReader OpenUseLogReader();

// The statistics as counted so far; counting is true while the file is being read for them.
struct UseLogTotalsView {
  std::vector<TotalsRow> hosts, protocols, ports;
  std::int64_t requests = 0;
  bool counting = false;
};
UseLogTotalsView TakeUseLogTotals();

// Every record of the use log, newest first, each with "rowIndex" and "key" (small logs: the
// whole list is built in memory).
boost::json::array GetUseLog();
UseLogSnapshot TakeUseLogSnapshot();
std::string UseLogListJson();

// Appends the read-back list, newest first, from position `key` on, stopping once `out` holds at
// least `limit` bytes; true when the list is complete. The lines are read from the file.
bool AppendReadBackList(const UseLogReader& reader, std::uint64_t& key, std::string& out, std::size_t limit);
// The read-back objects of the lines [from, to), newest first, "key" counted from 0, as one
// JSON array.
void AppendReadBackRange(const UseLogReader& reader, std::uint64_t from, std::uint64_t to, std::string& out);

// Empties the use log (and drops what waits for the monitoring client). The error tells why
// when the file could not be emptied.
Error ClearUseLog();

// Takes away the lines older than sequence number `keepFrom`, rewriting the file at once; pages
// being read keep their view. The statistics lose what was taken away.
Error TrimUseLog(std::uint64_t keepFrom);

// Forgets the state and reads the file again now (the use log moved, for example to another
// home folder).
void ReloadUseLog();

std::string UseLogPath();
std::uint64_t UseLogSize();

}  // namespace vostek::monitor
