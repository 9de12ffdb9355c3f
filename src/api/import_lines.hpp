// Reading a pasted or uploaded list of upstream proxies, one a line, in the forms people paste:
//
//   host:port:user:pass               the password is everything after the third colon
//   user:pass@host:port               user and password percent-decoded
//   socks5://user:pass@host:port      the same, with the scheme (socks5h too)
//   and the port list CSV this program exports (after its header row; its Port column is the
//   local port, its Internal name the port's name).
//
// Blank lines and lines starting with "#" are skipped; a Windows line end and a leading UTF-8
// byte order mark are dropped. Every other line is taken or rejected with a reason the user can
// act on. Bytes are kept as they are, except that a user name or a name that is not UTF-8 is
// rejected: the save would change it (the password is saved protected, byte for byte).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vostek::api {

struct ImportEntry {
  std::string server;    // upstream SOCKS5 server as host:port
  std::string username;  // full upstream user name
  std::string password;
  std::string name;                       // from the CSV's Internal name; empty otherwise
  std::optional<std::int64_t> localPort;  // from the CSV's Port column
};

enum class ImportLineKind { Entry, Rejected, Skipped };

struct ImportLine {
  std::size_t line = 0;  // 1-based number of the line it starts on
  ImportLineKind kind = ImportLineKind::Skipped;
  ImportEntry entry;   // kind Entry
  std::string reason;  // kind Rejected
  std::string text;    // kind Rejected: the line, cut to a readable length
};

// The longest user name or password a SOCKS5 login can carry.
inline constexpr std::size_t kMaxLoginBytes = 255;

// Most lines one list may have: every line is judged and kept (with its reason) until the
// answer is made, so the lines bound the memory and the time of a preview.
inline constexpr std::size_t kMaxImportLines = 100000;

// The physical lines of the text, as ParseImportText counts them.
std::size_t CountImportLines(std::string_view text);

std::vector<ImportLine> ParseImportText(std::string_view text);

// What is wrong with an upstream server address that should be host:port (a host name, an IPv4
// address or a bracketed IPv6 address, and a port from 1 to 65535), in words that say what to
// change; empty when it is fine.
std::string ServerAddressProblem(std::string_view hostPort);

// One line alone, outside a CSV (what the unit tests and the fuzz target call).
ImportLine ParseImportLine(std::string_view line);

}  // namespace vostek::api
