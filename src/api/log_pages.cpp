#include "api/log_pages.hpp"

#include <algorithm>
#include <charconv>

#include "api/csv.hpp"
#include "api/log_records.hpp"
#include "util/json.hpp"
#include "util/text.hpp"

namespace vostek::api {
namespace {

using monitor::IndexEntry;
using monitor::ProtocolCode;
using monitor::UseLogLine;
using monitor::UseLogLines;

constexpr std::uint64_t kBlockLines = 256;
constexpr std::size_t kPieceBytes = 256 * 1024;

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Whether the needle, as the encoder writes it inside a JSON string, is the same bytes: then a
// line that does not hold those bytes cannot hold the text, and need not be decoded.
bool WrittenAsIs(std::string_view needle) {
  for (unsigned char c : needle) {
    if (c < 0x20 || c == '"' || c == '\\' || c == '<' || c == '>' || c == '&') return false;
  }
  return needle.find("\xE2\x80\xA8") == std::string_view::npos && needle.find("\xE2\x80\xA9") == std::string_view::npos;
}

// needle is lower case (ASCII letters); the line is compared without letter case.
bool ContainsFolded(std::string_view line, std::string_view needle) {
  if (needle.empty()) return true;
  if (line.size() < needle.size()) return false;
  const char first = needle[0];
  for (std::size_t i = 0; i + needle.size() <= line.size(); ++i) {
    if (LowerAscii(line[i]) != first) continue;
    std::size_t k = 1;
    while (k < needle.size() && LowerAscii(line[i + k]) == needle[k]) ++k;
    if (k == needle.size()) return true;
  }
  return false;
}

std::string_view PortText(std::int64_t port, char (&buf)[24]) {
  return std::string_view(buf, static_cast<std::size_t>(std::to_chars(buf, buf + sizeof buf, port).ptr - buf));
}

// The lines of the matches, decoded for writing.
monitor::UseLogSnapshot Decode(const std::vector<LogMatch>& matches, std::size_t from = 0) {
  UseLogLines lines;
  std::string text;
  for (std::size_t i = from; i < matches.size(); ++i) {
    text.assign(matches[i].line);
    text += '\n';
    lines.TakeContent(text);
  }
  return lines.Snapshot();
}

}  // namespace

struct LogMatcher::Plan {
  LogFilter filter;
  std::string port, text, cate, address, protocol;  // port, text and cate in lower case
  bool textRaw = false, cateRaw = false, addressRaw = false;

  explicit Plan(const LogQuery& q)
      : filter(q.port, q.filter, q.cate, q.address, q.protocol),
        port(text::ToLower(q.port)),
        text(text::ToLower(q.filter)),
        cate(text::ToLower(q.cate)),
        address(q.address),
        protocol(q.protocol) {
    if (cate == "all") cate.clear();
    textRaw = WrittenAsIs(text);
    cateRaw = WrittenAsIs(cate);
    addressRaw = WrittenAsIs(address);
  }

  // What the index tells of a line: no (false), or maybe, with whether the line must be read
  // to tell.
  bool MayPass(const IndexEntry& e, bool& needsLine) const {
    char buf[24];
    const std::string_view portText = PortText(e.port, buf);
    if (!port.empty() && !text::Contains(portText, port)) return false;
    needsLine = !cate.empty() || !address.empty();
    if (!text.empty() && !text::Contains(portText, text)) needsLine = true;
    if (!protocol.empty()) {
      const auto code = static_cast<ProtocolCode>(e.protocol);
      if (code == ProtocolCode::Other) needsLine = true;
      else if (!text::Contains(monitor::ProtocolCodeText(code), protocol)) return false;
    }
    return true;
  }

  // A quick look at the raw line: false when it cannot pass.
  bool RawMayPass(std::string_view line, std::int64_t port) const {
    char buf[24];
    if (!text.empty() && textRaw && !text::Contains(PortText(port, buf), text) && !ContainsFolded(line, text))
      return false;
    if (!cate.empty() && cateRaw && !ContainsFolded(line, cate)) return false;
    if (!address.empty() && addressRaw && !text::Contains(line, address)) return false;
    return true;
  }
};

LogMatcher::LogMatcher(const monitor::UseLogReader& reader, const LogQuery& query, std::uint64_t below)
    : reader_(reader), query_(query), below_(std::min(below, reader.Count())), plan_(std::make_shared<Plan>(query)) {}

bool LogMatcher::Passes(const UseLogLine& line) const { return plan_->filter.Passes(line); }

bool LogMatcher::NextBlock(std::vector<LogMatch>& out) {
  if (below_ == 0) return false;
  const std::uint64_t hi = below_;
  const std::uint64_t lo = hi > kBlockLines ? hi - kBlockLines : 0;
  below_ = lo;
  std::vector<IndexEntry> entries;
  if (!reader_.Entries(lo, hi, entries) || entries.empty()) return below_ > 0;
  std::vector<std::size_t> candidates;  // newest first
  std::vector<bool> needsLine;
  for (std::size_t i = entries.size(); i-- > 0;) {
    bool needs = false;
    if (plan_->MayPass(entries[i], needs)) {
      candidates.push_back(i);
      needsLine.push_back(needs);
    }
  }
  if (candidates.empty()) return below_ > 0;
  // One read for the stretch of the file the candidates stand in.
  const IndexEntry& oldest = entries[candidates.back()];
  const IndexEntry& newest = entries[candidates.front()];
  std::string bytes;
  if (!reader_.Bytes(oldest.offset, newest.offset + newest.length - oldest.offset, bytes)) return below_ > 0;
  std::vector<LogMatch> checked;
  std::string scratch;
  for (std::size_t k = 0; k < candidates.size(); ++k) {
    const IndexEntry& e = entries[candidates[k]];
    std::string_view line = std::string_view(bytes).substr(e.offset - oldest.offset, e.length);
    if (needsLine[k] && !plan_->RawMayPass(line, e.port)) continue;
    LogMatch m{lo + candidates[k], std::string(line), (e.flags & monitor::kStoredShape) ? e.detailTail : std::uint16_t{0},
               e.createAt};
    if (!needsLine[k]) {
      out.push_back(std::move(m));
      continue;
    }
    UseLogLines one;
    scratch.assign(m.line);
    scratch += '\n';
    one.TakeContent(scratch);
    auto snap = one.Snapshot();
    if (snap.size() == 1 && plan_->filter.Passes(snap.at(0))) out.push_back(std::move(m));
  }
  return below_ > 0;
}

namespace {

// A cursor is the sequence number below which the next page looks.
bool ParseCursor(const std::string& text, std::uint64_t& out) {
  if (text.empty() || text.size() > 20) return false;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && p == text.data() + text.size();
}

std::uint64_t StartBelow(const monitor::UseLogReader& r, const std::string& before, bool& valid) {
  valid = true;
  if (before.empty()) return r.Count();
  std::uint64_t seq = 0;
  if (!ParseCursor(before, seq)) {
    valid = false;
    return 0;
  }
  // Lines cleared or trimmed away since are below the base: nothing older than them is left.
  if (seq <= r.Base()) return 0;
  return std::min(seq - r.Base(), r.Count());
}

}  // namespace

bool AppendLogPage(std::string& out, const LogQuery& query, std::size_t limit, const std::string& before,
                   std::chrono::steady_clock::duration budget) {
  const auto deadline = std::chrono::steady_clock::now() + budget;
  monitor::UseLogReader reader = monitor::OpenUseLogReader();
  bool valid = true;
  const std::uint64_t below = StartBelow(reader, before, valid);
  if (!valid) return false;
  LogMatcher matcher(reader, query, below);
  std::vector<LogMatch> found;
  bool more = below > 0;
  while (more && found.size() < limit) {
    more = matcher.NextBlock(found);
    if (std::chrono::steady_clock::now() > deadline) break;
  }
  std::string next;
  if (found.size() >= limit) {
    found.resize(limit);
    next = std::to_string(reader.Base() + found.back().row);
  } else if (matcher.Position() > 0) {
    next = std::to_string(reader.Base() + matcher.Position());
  }
  auto lines = Decode(found);
  out += "{\"list\":[";
  for (std::size_t i = 0; i < found.size() && i < lines.size(); ++i) {
    if (i) out += ',';
    AppendListedRecord(out, lines.at(i), found[i].row, false);
  }
  out += "],\"next\":";
  json::AppendQuoted(out, next);
  out += ",\"total\":";
  out += std::to_string(reader.Count());
  out += '}';
  return true;
}

namespace {

// The whole listing: the lines whose "create_at" is below that of an older line (a clock set
// back, a damaged line) are few; they are taken aside, sorted, and merged into the walk over the
// others, which are in order already.
struct ListStream {
  struct Aside {
    std::int64_t createAt;
    std::uint64_t row;
    IndexEntry entry;
  };
  monitor::UseLogReader reader;
  LogMatcher matcher;
  std::vector<Aside> aside;              // newest first by (create_at, line)
  std::vector<std::uint64_t> asideRows;  // ascending
  std::size_t nextAside = 0;
  bool any = false, started = false;
  ListedLine listed;

  explicit ListStream(const LogQuery& q) : reader(monitor::OpenUseLogReader()), matcher(reader, q, reader.Count()) {}

  void FindOutOfOrder() {
    // Small blocks: the same few pages serve the whole walk instead of megabytes of fresh ones.
    constexpr std::uint64_t kScanBlock = 4096;
    std::vector<IndexEntry> block;
    std::int64_t highest = INT64_MIN;
    for (std::uint64_t at = 0; at < reader.Count(); at += kScanBlock) {
      if (!reader.Entries(at, std::min(reader.Count(), at + kScanBlock), block)) break;
      for (std::size_t i = 0; i < block.size(); ++i) {
        if (block[i].createAt < highest) aside.push_back({block[i].createAt, at + i, block[i]});
        else highest = block[i].createAt;
      }
    }
    for (const auto& a : aside) asideRows.push_back(a.row);
    std::sort(aside.begin(), aside.end(), [](const Aside& a, const Aside& b) {
      return a.createAt != b.createAt ? a.createAt > b.createAt : a.row > b.row;
    });
  }

  void Emit(std::string& out, const UseLogLine& line, std::uint64_t row) {
    out += any ? "," : "[";
    any = true;
    AppendListedRecord(out, line, row, false);
  }

  // The lines taken aside that come before (createAt, row) in the listing.
  void EmitAsideBefore(std::string& out, std::int64_t createAt, std::uint64_t row, bool all) {
    std::string text;
    while (nextAside < aside.size()) {
      const Aside& a = aside[nextAside];
      if (!all && (a.createAt < createAt || (a.createAt == createAt && a.row < row))) return;
      ++nextAside;
      if (!reader.LineText(a.entry, text)) continue;
      text += '\n';
      UseLogLines one;
      one.TakeContent(text);
      auto snap = one.Snapshot();
      if (snap.size() == 1 && matcher.Passes(snap.at(0))) Emit(out, snap.at(0), a.row);
    }
  }

  bool Produce(std::string& out) {
    if (!started) {
      started = true;
      out += "{\"code\":0,\"data\":";
      FindOutOfOrder();
    }
    std::vector<LogMatch> block;
    while (out.size() < kPieceBytes) {
      block.clear();
      const bool more = matcher.NextBlock(block);
      for (const LogMatch& m : block) {
        if (std::binary_search(asideRows.begin(), asideRows.end(), m.row)) continue;
        if (m.detailTail > 0) {
          EmitAsideBefore(out, m.createAt, m.row, false);
          const std::size_t before = out.size();
          out += any ? "," : "[";
          if (AppendStoredLineListed(out, m.line, m.detailTail, m.row)) {
            any = true;
            continue;
          }
          out.resize(before);
        }
        if (listed.Read(m.line)) {
          EmitAsideBefore(out, listed.CreateAt(), m.row, false);
          out += any ? "," : "[";
          any = true;
          listed.Append(out, m.row);
          continue;
        }
        // A line in another form than our encoder's: decoded whole.
        auto lines = Decode({m});
        if (lines.size() != 1) continue;
        EmitAsideBefore(out, lines.at(0).CreateAt(), m.row, false);
        Emit(out, lines.at(0), m.row);
      }
      if (!more) {
        EmitAsideBefore(out, 0, 0, true);
        out += any ? "]" : "null";
        out += ",\"msg\":\"OK\"}";
        return false;
      }
    }
    return true;
  }
};

struct DownloadStream {
  monitor::UseLogReader reader;
  LogMatcher matcher;
  bool csv;
  bool any = false, started = false;
  std::vector<std::string> fields;

  DownloadStream(const LogQuery& q, bool asCsv)
      : reader(monitor::OpenUseLogReader()), matcher(reader, q, reader.Count()), csv(asCsv) {}

  bool Produce(std::string& out) {
    if (!started && csv) {
      out += "\xEF\xBB\xBF";
      AppendCsvRow(out, RecordCsvHeader());
    }
    started = true;
    std::vector<LogMatch> block;
    while (out.size() < kPieceBytes) {
      block.clear();
      const bool more = matcher.NextBlock(block);
      auto lines = Decode(block);
      for (std::size_t i = 0; i < block.size() && i < lines.size(); ++i) {
        if (csv) {
          AppendRecordCsv(fields, lines.at(i), block[i].row);
          AppendCsvRow(out, fields);
          continue;
        }
        out += any ? ",\n  " : "[\n  ";
        any = true;
        AppendListedRecord(out, lines.at(i), block[i].row, true);
      }
      if (!more) {
        if (!csv) out += any ? "\n]" : "null";
        return false;
      }
    }
    return true;
  }
};

}  // namespace

std::function<bool(std::string&)> StreamLogList(const LogQuery& query) {
  auto s = std::make_shared<ListStream>(query);
  return [s](std::string& out) { return s->Produce(out); };
}

std::function<bool(std::string&)> StreamLogDownload(const LogQuery& query, bool csv) {
  auto s = std::make_shared<DownloadStream>(query, csv);
  return [s](std::string& out) { return s->Produce(out); };
}

}  // namespace vostek::api
