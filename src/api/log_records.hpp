// Usage records as the log listing, the download and the statistics see them, and the filter of
// the log page. A record is read straight from the use log kept in memory (monitor::UseLogLine):
// its line number, the decoded port, code, traffic and time, and the JSON text of its other
// fields; a value of the wrong type reads as zero, a damaged line as a record of zeros.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "monitor/uselog_lines.hpp"
#include "util/json_members.hpp"

namespace vostek::api {

// The filter of the log page, its texts prepared once. Not shared between threads.
class LogFilter {
 public:
  LogFilter(const std::string& port, const std::string& filter, const std::string& cate, std::string address,
            std::string protocol);
  bool Passes(const monitor::UseLogLine& r) const;

 private:
  std::string port_, filter_, cate_, address_, protocol_;
  mutable std::string url_, lower_, host_, proto_;  // scratch for decoded texts
};

// Line numbers of the records that pass every filter, newest line first (the read-back order).
std::vector<std::size_t> FilterLogRows(const monitor::UseLogSnapshot& logs, const std::string& port,
                                       const std::string& filter, const std::string& cate, const std::string& address,
                                       const std::string& protocol);

// One record as the listing writes it ("rowIndex" row); indented: standing one level deep in
// the download's list.
void AppendListedRecord(std::string& out, const monitor::UseLogLine& r, std::size_t row, bool indented);
// A line of the use log read for the listing straight from its text, without decoding it whole:
// the members the listing shows, found in one pass over a line as our encoder writes it. It writes
// the same record as AppendListedRecord (compact form) over the decoded line.
class ListedLine {
 public:
  // False when the line is not in that form (or holds a listed key twice): decode it then.
  bool Read(std::string_view line);
  void Append(std::string& out, std::size_t row) const;

  // As monitor::UseLogLine reads them.
  std::int64_t Code() const { return code_; }
  std::int64_t Port() const { return port_; }
  std::int64_t Flows() const { return flows_; }
  std::int64_t CreateAt() const { return createAt_; }
  std::string_view Json(monitor::LogField f) const;

 private:
  std::vector<json::MemberText> members_;                // scratch, kept for its capacity
  std::array<std::string_view, monitor::kLogFields> fields_;  // empty: absent or of another type
  std::int64_t code_ = 0, port_ = 0, flows_ = 0, createAt_ = 0;
  std::string result_;  // "result" with the keys within sorted
};

// The listed record of a line the index marked as a stored record (monitor::kStoredShape), copied
// from its text; false when the line is not what the index described (then read it).
bool AppendStoredLineListed(std::string& out, std::string_view line, std::size_t detailTail, std::size_t row);

// One record as the fields of a CSV row, in the listing's order; RecordCsvHeader names them.
void AppendRecordCsv(std::vector<std::string>& fields, const monitor::UseLogLine& r, std::size_t row);
std::vector<std::string> RecordCsvHeader();

// "all proxy ports" and "all" (any letter case) select every port: empty text.
std::string PortSelection(const std::string& port);

// The records of the given lines, in that order, as one JSON array (each object with its keys in
// field order, "rowIndex" first), or null when there are none (the interface tells "nothing
// matched" by the null). The indented form has two spaces per level, as the download is written.
void AppendRecordList(std::string& out, const monitor::UseLogSnapshot& logs, const std::vector<std::size_t>& rows);
std::string RecordListIndented(const monitor::UseLogSnapshot& logs, const std::vector<std::size_t>& rows);

}  // namespace vostek::api
