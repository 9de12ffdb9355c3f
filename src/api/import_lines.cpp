#include "api/import_lines.hpp"

#include <algorithm>

#include "api/csv.hpp"
#include "api/request_fields.hpp"
#include "util/form_reader.hpp"
#include "util/text.hpp"
#include "util/utf8.hpp"

namespace vostek::api {
namespace {

constexpr std::size_t kShownLineBytes = 160;
constexpr const char* kNotAProxyLine =
    "Not a proxy line: expected host:port:user:pass, user:pass@host:port or socks5://user:pass@host:port";

std::string Shown(std::string_view line) {
  if (line.size() <= kShownLineBytes) return std::string(line);
  return std::string(line.substr(0, kShownLineBytes)) + "…";
}

bool IsHostChar(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
}

// A host name, an IPv4 address or a bracketed IPv6 address.
bool ValidHost(std::string_view host) {
  if (host.empty()) return false;
  if (host.front() == '[') {
    if (host.size() < 3 || host.back() != ']') return false;
    for (char c : host.substr(1, host.size() - 2)) {
      if (text::HexValue(c) < 0 && c != ':' && c != '.') return false;
    }
    return true;
  }
  for (char c : host) {
    if (!IsHostChar(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// 1..65535 written in decimal digits only.
std::optional<std::int64_t> PortNumber(std::string_view digits) {
  if (digits.empty() || digits.size() > 5) return std::nullopt;
  std::int64_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  if (n < 1 || n > 65535) return std::nullopt;
  return n;
}

std::string BadPort(std::string_view port) {
  return "The port \"" + Shown(port) + "\" is not a number from 1 to 65535";
}

// "host:port" with the host as written (IPv6 in brackets); sets the reason on failure.
bool SplitServer(std::string_view hostPort, std::string& host, std::int64_t& port, std::string& reason) {
  size_t colon;
  if (!hostPort.empty() && hostPort.front() == '[') {
    size_t close = hostPort.find(']');
    colon = close == std::string_view::npos ? close : close + 1;
    if (colon >= hostPort.size() || hostPort[colon] != ':') {
      reason = "The server \"" + Shown(hostPort) + "\" is not host:port";
      return false;
    }
  } else {
    colon = hostPort.rfind(':');
    if (colon == std::string_view::npos) {
      reason = "The server \"" + Shown(hostPort) + "\" has no port: write it as host:port";
      return false;
    }
  }
  std::string_view h = hostPort.substr(0, colon);
  if (!ValidHost(h)) {
    reason = h.empty() ? "No host before the port" : "\"" + Shown(h) + "\" is not a host name or address";
    return false;
  }
  auto p = PortNumber(hostPort.substr(colon + 1));
  if (!p) {
    reason = BadPort(hostPort.substr(colon + 1));
    return false;
  }
  host = std::string(h);
  port = *p;
  return true;
}

// The login checks every form shares.
bool LoginUsable(const std::string& user, const std::string& password, std::string& reason) {
  if (user.empty()) {
    reason = "No user name: the upstream server needs a login";
  } else if (password.empty()) {
    reason = "No password: the upstream server needs a login";
  } else if (user.size() > kMaxLoginBytes) {
    reason = "The user name is longer than 255 bytes, the most a SOCKS5 login can carry";
  } else if (password.size() > kMaxLoginBytes) {
    reason = "The password is longer than 255 bytes, the most a SOCKS5 login can carry";
  } else if (!text::IsValidUtf8(user)) {
    // Kept in the data file as text, where bytes that are not UTF-8 would not survive the save;
    // the password is kept protected, byte for byte, and may hold any bytes.
    reason = NotUtf8Message("user name");
  } else {
    return true;
  }
  return false;
}

ImportLine Rejected(std::string_view line, std::string reason) {
  ImportLine out;
  out.kind = ImportLineKind::Rejected;
  out.reason = std::move(reason);
  out.text = Shown(line);
  return out;
}

ImportLine Taken(std::string_view line, ImportEntry entry, std::string& reason) {
  if (!LoginUsable(entry.username, entry.password, reason)) return Rejected(line, reason);
  if (!text::IsValidUtf8(entry.name)) return Rejected(line, NotUtf8Message("name"));
  ImportLine out;
  out.kind = ImportLineKind::Entry;
  out.entry = std::move(entry);
  return out;
}

// host:port:user:pass, with an IPv6 host in brackets. nullopt when the line does not start with
// a host and a port, so that another form may be tried.
std::optional<ImportLine> ColonForm(std::string_view line) {
  size_t hostEnd;
  if (!line.empty() && line.front() == '[') {
    size_t close = line.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    hostEnd = close + 1;
  } else {
    hostEnd = line.find(':');
  }
  if (hostEnd == std::string_view::npos || hostEnd >= line.size() || line[hostEnd] != ':') return std::nullopt;
  std::string_view host = line.substr(0, hostEnd);
  if (!ValidHost(host)) return std::nullopt;
  std::string_view rest = line.substr(hostEnd + 1);
  size_t portEnd = rest.find(':');
  std::string_view portText = rest.substr(0, portEnd);
  bool digits = !portText.empty() && portText.find_first_not_of("0123456789") == std::string_view::npos;
  if (!digits) return std::nullopt;
  auto port = PortNumber(portText);
  if (!port) return Rejected(line, BadPort(portText));
  if (portEnd == std::string_view::npos) {
    return Rejected(line, "No user name and password: write host:port:user:pass");
  }
  rest = rest.substr(portEnd + 1);
  size_t userEnd = rest.find(':');
  if (userEnd == std::string_view::npos) return Rejected(line, "No password: write host:port:user:pass");
  ImportEntry e;
  e.server = std::string(host) + ":" + std::to_string(*port);
  e.username = std::string(rest.substr(0, userEnd));
  e.password = std::string(rest.substr(userEnd + 1));  // as it stands: ":" "@" "#" and all
  std::string reason;
  return Taken(line, std::move(e), reason);
}

// user:pass@host:port (the part after the scheme of a URL form). The last "@" ends the login,
// the first ":" in it ends the user name; both are percent-decoded.
ImportLine AtForm(std::string_view whole, std::string_view line) {
  line = text::Trim(line, " \t");
  size_t at = line.rfind('@');
  if (at == std::string_view::npos) return Rejected(whole, "No login: write user:pass@host:port");
  std::string_view login = line.substr(0, at);
  std::string host;
  std::int64_t port = 0;
  std::string reason;
  if (!SplitServer(line.substr(at + 1), host, port, reason)) return Rejected(whole, reason);
  size_t colon = login.find(':');
  if (colon == std::string_view::npos) return Rejected(whole, "No password: write user:pass@host:port");
  auto user = form::PercentDecode(login.substr(0, colon), false);
  auto password = form::PercentDecode(login.substr(colon + 1), false);
  if (!user || !password) {
    return Rejected(whole,
                    "A \"%\" in the user name or password is not followed by two hexadecimal digits: write % as %25");
  }
  ImportEntry e;
  e.server = host + ":" + std::to_string(port);
  e.username = std::move(*user);
  e.password = std::move(*password);
  return Taken(whole, std::move(e), reason);
}

// The port list CSV has six fields a record, and a record of it spans a few physical lines at
// most (a quoted name or password with line breaks). Reading a record stops as soon as it cannot
// be one of them, so that each physical line is read by at most kMaxCsvRecordLines records and a
// list is read in time linear in its size, whatever its quotes (a quote opened on every line
// would otherwise have every line read the rest of the list).
constexpr std::size_t kCsvFields = 6;
constexpr std::size_t kMaxCsvRecordLines = 16;

// The fields of one CSV record starting at `pos`: quoted fields may hold commas, doubled quotes
// and line breaks. Returns false for a quote left open at the end of the text, and for a record
// with more than kCsvFields fields or more than kMaxCsvRecordLines lines.
struct CsvRecord {
  std::vector<std::string> fields;
  size_t end = 0;    // offset after the record's line end
  size_t lines = 1;  // physical lines it spans
};

bool ReadCsvRecord(std::string_view text, size_t pos, CsvRecord& out) {
  out = CsvRecord{};
  std::string field;
  bool quoted = false, wasQuoted = false;
  size_t i = pos;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (quoted) {
      if (c == '"') {
        if (i + 1 < text.size() && text[i + 1] == '"') {
          field += '"';
          ++i;
        } else {
          quoted = false;
        }
      } else {
        if (c == '\n' && ++out.lines > kMaxCsvRecordLines) return false;
        field += c;
      }
      continue;
    }
    if (c == '"' && field.empty() && !wasQuoted) {
      quoted = wasQuoted = true;
    } else if (c == ',') {
      if (out.fields.size() + 1 >= kCsvFields) return false;
      out.fields.push_back(std::move(field));
      field.clear();
      wasQuoted = false;
    } else if (c == '\n') {
      break;
    } else if (c == '\r' && (i + 1 == text.size() || text[i + 1] == '\n')) {
      // the Windows line end
    } else {
      field += c;
    }
  }
  if (quoted) return false;
  out.fields.push_back(std::move(field));
  out.end = i < text.size() ? i + 1 : i;
  return true;
}

bool IsCsvHeader(std::string_view line) {
  CsvRecord r;
  if (!ReadCsvRecord(line, 0, r) || r.fields.size() != kCsvFields) return false;
  static const char* names[kCsvFields] = {"internal name", "username", "password", "server", "port", "status"};
  for (size_t i = 0; i < kCsvFields; ++i) {
    if (text::ToLower(text::Trim(r.fields[i], " \t")) != names[i]) return false;
  }
  return true;
}

// The export puts a "'" before a cell that a spreadsheet would take for a formula; the cell is
// read back as it was.
ImportLine CsvForm(std::string_view shown, std::vector<std::string> f) {
  for (std::string& cell : f) cell = std::string(WithoutFormulaGuard(cell));
  ImportEntry e;
  e.name = f[0];
  e.username = f[1];
  e.password = f[2];
  std::string host, reason;
  std::int64_t port = 0;
  if (!SplitServer(text::Trim(f[3], " \t"), host, port, reason)) return Rejected(shown, reason);
  e.server = host + ":" + std::to_string(port);
  std::string_view local = text::Trim(f[4], " \t");
  if (!local.empty()) {
    auto n = PortNumber(local);
    if (!n) return Rejected(shown, "The local port \"" + Shown(local) + "\" is not a number from 1 to 65535");
    e.localPort = *n;
  }
  return Taken(shown, std::move(e), reason);
}

// The end of a leading "scheme://" (letters, digits, "+", "-", "."), npos when there is none.
size_t SchemeEnd(std::string_view line) {
  size_t end = line.find("://");
  if (end == std::string_view::npos || end == 0) return std::string_view::npos;
  for (char c : line.substr(0, end)) {
    bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    if (!ok) return std::string_view::npos;
  }
  return end;
}

}  // namespace

ImportLine ParseImportLine(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  std::string_view body = text::Trim(line, " \t");
  ImportLine out;
  if (body.empty() || body.front() == '#') return out;
  // Leading white space is no part of any host or user name; trailing is kept for the password.
  std::string_view start = line.substr(line.find_first_not_of(" \t"));
  if (size_t scheme = SchemeEnd(start); scheme != std::string_view::npos) {
    std::string name = text::ToLower(start.substr(0, scheme));
    if (name != "socks5" && name != "socks5h") {
      return Rejected(line,
                      "The scheme " + Shown(name) +
                          ":// is not served: the upstream must be a SOCKS5 server (socks5://user:pass@host:port)");
    }
    return AtForm(line, start.substr(scheme + 3));
  }
  if (auto colon = ColonForm(start)) {
    colon->text = colon->kind == ImportLineKind::Rejected ? Shown(line) : std::string();
    return *colon;
  }
  if (start.find('@') != std::string_view::npos) return AtForm(line, start);
  return Rejected(line, kNotAProxyLine);
}

std::size_t CountImportLines(std::string_view text) {
  std::size_t breaks = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  return breaks + (!text.empty() && text.back() != '\n' ? 1 : 0);
}

std::string ServerAddressProblem(std::string_view hostPort) {
  std::string host, reason;
  std::int64_t port = 0;
  if (hostPort.empty()) return "No server: write the upstream server as host:port";
  return SplitServer(hostPort, host, port, reason) ? std::string() : reason;
}

std::vector<ImportLine> ParseImportText(std::string_view text) {
  std::vector<ImportLine> out;
  size_t pos = 0;
  if (text::StartsWith(text, "\xEF\xBB\xBF")) pos = 3;
  std::size_t lineNo = 1;
  bool csv = false;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    size_t next = end < text.size() ? end + 1 : end;
    std::size_t span = 1;
    ImportLine parsed;
    std::string_view body = text::Trim(line, " \t");
    if (body.empty() || body.front() == '#') {
      // blank or a comment: skipped
    } else if (IsCsvHeader(line)) {
      csv = true;
    } else {
      CsvRecord record;
      if (csv && ReadCsvRecord(text, pos, record) && record.fields.size() == kCsvFields) {
        parsed = CsvForm(line, std::move(record.fields));
        next = record.end;
        span = record.lines;
      } else {
        parsed = ParseImportLine(line);
      }
    }
    parsed.line = lineNo;
    out.push_back(std::move(parsed));
    lineNo += span;
    pos = next;
  }
  return out;
}

}  // namespace vostek::api
