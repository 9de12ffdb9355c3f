// The compact index kept beside the use log (use.log.idx in the logs folder): a header, then one
// fixed-size entry per line of use.log, oldest first, with where the line is and the few values the
// log page filters on. The use log stays the only record of the truth; the index is rebuilt from
// it whenever it is missing, damaged or does not fit the file any more.
#pragma once
#include <boost/json/object.hpp>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.hpp"

namespace vostek::monitor {

// "use_protocol" as the index keeps it; Other: some other text, read from the line when needed.
enum class ProtocolCode : std::uint8_t { Empty, Socks5, Http, Https, Other };
ProtocolCode CodeOfProtocol(std::string_view text);
std::string_view ProtocolCodeText(ProtocolCode code);  // "" for Empty and Other

struct IndexEntry {
  std::uint64_t offset = 0;  // of the line's first byte in use.log
  std::int64_t createAt = 0;
  std::int64_t port = 0;
  std::uint32_t length = 0;   // without the line feed
  std::uint8_t protocol = 0;  // ProtocolCode
  std::uint8_t flags = 0;     // kStoredShape
  std::uint16_t detailTail = 0;  // with kStoredShape: LineFacts::detailTail
};
// When the line was indexed it was a stored record as this program writes it, which the log's
// listing copies in two stretches instead of reading it: written compact in the encoder's own
// form, its members are the stored record's in their order, the listed texts are texts, the
// listed numbers integers, and "result" has the keys of every object within it sorted.
inline constexpr std::uint8_t kStoredShape = 1;
static_assert(sizeof(IndexEntry) == 32);

struct IndexHeader {
  // 2: entries carry flags and the detail tail; an index of another form is made again.
  char magic[8] = {'V', 'P', 'M', 'U', 'L', 'I', 'X', '2'};
  std::uint64_t dev = 0, ino = 0;  // the use.log the entries describe
  // The sequence number of line 0: it grows by the lines that clearing and trimming take away,
  // so that a line keeps its number (base + line) while the log changes around it.
  std::uint64_t base = 0;
  std::uint64_t unused[4] = {};
};
static_assert(sizeof(IndexHeader) == 64);

// What the index and the statistics keep of one line. A line that is no JSON object reads as
// zeros and empty texts, as the listing shows it; a value of the wrong type reads as zero.
struct LineFacts {
  std::int64_t code = 0, port = 0, flows = 0, createAt = 0;
  std::string host, protocol;
  // Above 0 when the line has the stored shape (kStoredShape): its bytes from the comma before
  // "detail" on, the last member (a shape line whose "detail" takes 65,535 bytes or more is read).
  std::uint16_t detailTail = 0;
};
LineFacts DecodeLine(std::string_view line);
LineFacts FactsOf(const boost::json::object& record);

// A record's line and its facts, made from the record without reading the line again (an
// exchange's record holds its bodies).
struct RecordLine {
  std::string text;
  LineFacts facts;
};
RecordLine EncodeRecordLine(boost::json::object record);
IndexEntry EntryOf(const LineFacts& facts, std::uint64_t offset, std::size_t length);

std::string IndexPathFor(const std::string& useLogPath);

// Reads the entries [from, to) of an open index file; false when the file is shorter.
bool ReadIndexEntries(const platform::File& index, std::uint64_t from, std::uint64_t to, std::vector<IndexEntry>& out);

// Reads exactly size bytes at offset; false on a short read or an error.
bool ReadAt(const platform::File& file, std::uint64_t offset, std::size_t size, std::string& out);

}  // namespace vostek::monitor
