#include "api/csv.hpp"

namespace vostek::api {
namespace {

bool NeedsQuotes(const std::string& field) {
  if (field.empty()) return false;
  if (field.find_first_of(",\"\r\n") != std::string::npos) return true;
  unsigned char first = static_cast<unsigned char>(field[0]);
  if (first == ' ' || first == '\t' || first == '\v' || first == '\f') return true;
  // The Unicode spaces a spreadsheet would also drop: U+0085, U+00A0, U+1680, U+2000..U+200A,
  // U+2028, U+2029, U+202F, U+205F, U+3000.
  static const char* spaces[] = {"\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\xA8",
                                 "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};
  for (const char* sp : spaces) {
    if (field.rfind(sp, 0) == 0) return true;
  }
  return field.size() >= 3 && field.compare(0, 2, "\xE2\x80") == 0 && static_cast<unsigned char>(field[2]) >= 0x80 &&
         static_cast<unsigned char>(field[2]) <= 0x8A;
}

}  // namespace

namespace {

// "-12" or "-0.5": read by a spreadsheet as the same number, and nothing it could run; the code
// and counter columns of the log keep their negative numbers as numbers.
bool NegativeNumber(std::string_view cell) {
  if (cell.size() < 2 || cell.front() != '-') return false;
  const size_t point = cell.find('.');
  auto digits = [](std::string_view part) {
    return !part.empty() && part.find_first_not_of("0123456789") == std::string_view::npos;
  };
  if (point == std::string_view::npos) return digits(cell.substr(1));
  return digits(cell.substr(1, point - 1)) && digits(cell.substr(point + 1));
}

}  // namespace

bool StartsLikeFormula(std::string_view cell) {
  return !cell.empty() && std::string_view(kFormulaStarts).find(cell.front()) != std::string_view::npos &&
         !NegativeNumber(cell);
}

std::string_view WithoutFormulaGuard(std::string_view cell) {
  if (cell.size() >= 2 && cell.front() == '\'' && StartsLikeFormula(cell.substr(1))) cell.remove_prefix(1);
  return cell;
}

void AppendCsvRow(std::string& out, const std::vector<std::string>& row) {
  std::string guarded;
  for (size_t i = 0; i < row.size(); ++i) {
    if (i) out.push_back(',');
    const std::string* f = &row[i];
    // Host names in the log come from remote clients and names from anyone who shares a list:
    // a spreadsheet must show them as text, never run them.
    if (StartsLikeFormula(*f)) {
      guarded = "'" + *f;
      f = &guarded;
    }
    if (!NeedsQuotes(*f)) {
      out += *f;
      continue;
    }
    out.push_back('"');
    for (char c : *f) {
      if (c == '"') out.push_back('"');
      out.push_back(c);
    }
    out.push_back('"');
  }
  out.push_back('\n');
}

std::string CsvText(const CsvRows& rows) {
  std::string out = "\xEF\xBB\xBF";
  for (const auto& row : rows) AppendCsvRow(out, row);
  return out;
}

Response DownloadCsv(const std::string& name, const CsvRows& rows) {
  Response r;
  r.contentType = "application/octet-stream";
  r.body = CsvText(rows);
  r.headers.emplace_back("Accept-Ranges", "bytes");
  r.headers.emplace_back("Content-Disposition", "attachment; filename=" + name + ".csv");
  return r;
}

}  // namespace vostek::api
