// Usage records and the use log (use.log in the logs folder, one JSON object per line).
#pragma once
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <string>

#include "monitor/usage_record.hpp"
#include "monitor/uselog_lines.hpp"
#include "util/error.hpp"

namespace vostek::monitor {

// Stores one usage record in the use log and offers the whole log, newest first, to the
// monitoring client. Never waits for the monitoring client.
void WriteUsageRecord(UsageRecord record);

// Appends one record's JSON text as a line.
void AppendUseLogLine(const std::string& recordJson);
// The same for a record as StoredRecord made it, which is kept without being read back.
void AppendUseLogLine(const boost::json::object& record);

// Every record of the use log, newest first, each with "rowIndex" and "key".
boost::json::array GetUseLog();

// The lines of the use log as they are now, oldest first. The file is read only at the first
// use; the snapshot stays valid while records are appended.
UseLogSnapshot TakeUseLogSnapshot();

// The read-back list as one JSON array text (keys of every object in ascending byte order), as
// the monitoring page receives it.
std::string UseLogListJson();

// Empties the use log (and drops what waits for the monitoring client). The error tells why
// when the file could not be emptied.
Error ClearUseLog();

// Forgets the in-memory read-back state; the file is read again at the next use (the use log
// moved, for example to another home folder).
void ReloadUseLog();

std::string UseLogPath();

}  // namespace vostek::monitor
