// How much of the use log and of the capture file (http_logs.log) to keep: at most so many
// records, so many days, so many megabytes (0: no limit; by default everything is kept). The
// manager trims the files from their old end at start, when a limit is changed and once a minute
// when a limit is passed by more than a tenth (so that a file at its limit is not rewritten for
// every record).
#pragma once
#include <cstdint>

#include "api/http_types.hpp"

namespace vostek::api {

struct RetentionLimits {
  std::int64_t records = 0, days = 0, mb = 0;
};
struct Retention {
  RetentionLimits useLog, captureLog;
};

Retention CurrentRetention();

// Trims both files to their limits now; exact: whenever a limit is passed at all.
void ApplyRetention(bool exact);
// Applies the limits once in the background, then every minute.
void StartLogRetention();

Response LogRetention(const Request& req);     // POST /api/log/retention
Response SetLogRetention(const Request& req);  // POST /api/setting/log_retention

}  // namespace vostek::api
