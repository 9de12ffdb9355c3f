// The use log as kept in memory: every line decoded once into its read-back JSON text (members in
// ascending key order, ready to be sent with "key" and "rowIndex" put in their places) plus the
// few decoded values that the listing, the download and the statistics look at. The listing and
// the statistics read these records instead of parsing the log again, and every text they write
// is a slice of what the JSON encoder wrote when the line was read.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/object.hpp>

#include "util/json_members.hpp"

namespace vostek::monitor {

// The non-integer fields of a record as the listing carries them.
enum class LogField : std::uint8_t {
  Uuid,
  Url,
  Host,
  Status,
  Time,
  PeerProxy,
  UseProtocol,
  Troubleshooting,
  UseTime,
  Bandwidth,
  Result,
};
inline constexpr std::size_t kLogFields = 11;

// Where one line lives in its chunk's text, and its decoded fields.
struct LineIndex {
  struct Span {
    std::uint32_t at = 0, size = 0;  // relative to the line's start; size 0: absent or wrong type
  };
  std::size_t start = 0;    // first member
  std::uint32_t keyAt = 0;  // members whose key sorts after "key" start here (relative)
  std::uint32_t rowAt = 0;  // ... after "rowIndex"
  std::uint32_t size = 0;   // every member followed by a comma
  std::int64_t code = 0, port = 0, flows = 0, createAt = 0;  // 0 when absent or of the wrong type
  std::array<Span, kLogFields> fields{};
};

// A run of consecutive lines; sealed chunks never change again.
struct LineChunk {
  std::string text;
  std::vector<LineIndex> lines;
};

// An integer member's value as written by our encoder, as the general parser would read it: a
// value that is no number leaves out untouched (the field reads as absent). False when the general
// parser must judge it (a fraction or an exponent may still be a whole number).
bool ReadPlainInteger(std::string_view value, std::int64_t& out);

// One line of the use log, as read back.
class UseLogLine {
 public:
  UseLogLine(const LineChunk& chunk, const LineIndex& index) : text_(&chunk.text), i_(&index) {}

  std::int64_t Code() const { return i_->code; }
  std::int64_t Port() const { return i_->port; }
  std::int64_t Flows() const { return i_->flows; }
  std::int64_t CreateAt() const { return i_->createAt; }
  // Bytes of the line's members as kept.
  std::size_t Size() const { return i_->size; }

  // The field's JSON text as the encoder wrote it; "" (a string field) or null (the result)
  // when the line lacks it or holds a value of the wrong type.
  std::string_view Json(LogField f) const;
  // A string field's text, decoded; empty when absent. Points into the line or into scratch.
  std::string_view Text(LogField f, std::string& scratch) const;

  // The read-back object: every member of the line plus "key" and "rowIndex", keys in ascending
  // byte order.
  void AppendReadBack(std::string& out, std::size_t key, std::size_t row) const;

 private:
  std::string_view Members(std::size_t from, std::size_t to) const;
  const std::string* text_;
  const LineIndex* i_;
};

// The lines at one moment, oldest first. Cheap to take and safe to read while the log grows.
class UseLogSnapshot {
 public:
  static constexpr std::size_t kChunkLines = 256;

  std::size_t size() const { return sealed_.size() * kChunkLines + (open_ ? open_->lines.size() : 0); }
  bool empty() const { return size() == 0; }
  UseLogLine at(std::size_t row) const {
    const std::size_t c = row / kChunkLines;
    const LineChunk& chunk = c < sealed_.size() ? *sealed_[c] : *open_;
    return UseLogLine(chunk, chunk.lines[row % kChunkLines]);
  }

  // The lines of a JSON-lines text (tests, and the read-back of a file): the piece after the last
  // line feed is not a line.
  static UseLogSnapshot FromText(std::string_view content);

 private:
  friend class UseLogLines;
  std::vector<std::shared_ptr<const LineChunk>> sealed_;
  std::shared_ptr<const LineChunk> open_;
};

// The growing store of lines (not locked: its owner serialises it).
class UseLogLines {
 public:
  // Adds the complete lines of newly known file content; bytes after the last line feed wait
  // in the tail for the rest of their line.
  void TakeContent(std::string_view content);
  // Adds one record already decoded (or just built), as a line of its own; only when no
  // incomplete line waits in the tail.
  void AddRecord(const boost::json::object& record);
  // Bytes after the last line feed: a line not yet complete.
  const std::string& Tail() const { return tail_; }
  std::size_t size() const { return sealed_.size() * UseLogSnapshot::kChunkLines + open_.lines.size(); }
  // The open chunk is copied (at most kChunkLines - 1 lines); sealed chunks are shared.
  UseLogSnapshot Snapshot() const;

 private:
  void AddLine(std::string_view line);
  // A line as our own encoder writes it, without parsing it; false (nothing added) for any other.
  bool AddCompactLine(std::string_view line);
  void AddIndexed(LineIndex index);
  std::vector<std::shared_ptr<const LineChunk>> sealed_;
  LineChunk open_;
  std::string tail_;
  std::vector<json::MemberText> members_;  // AddCompactLine's, kept for its capacity
};

// Appends the read-back list, newest first ("key" 0 = the last line), from position `key` on,
// stopping once `out` holds at least `limit` bytes. Returns true when the list is complete
// (its closing bracket written); `key` is where the next call goes on.
bool AppendReadBackList(const UseLogSnapshot& lines, std::size_t& key, std::string& out, std::size_t limit = SIZE_MAX);

}  // namespace vostek::monitor
