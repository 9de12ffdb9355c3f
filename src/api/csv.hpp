// CSV downloads of the interface (the port list, the traffic statistics).
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "api/http_types.hpp"

namespace vostek::api {

using CsvRows = std::vector<std::vector<std::string>>;

// The first characters that make a spreadsheet read a cell as a formula (or drop them), and the
// quote that marks a cell guarded against that.
inline constexpr char kFormulaStarts[] = "=+-@\t\r'";

// The cell starts with one of kFormulaStarts and is not a negative number.
bool StartsLikeFormula(std::string_view cell);

// A cell as it was before CsvText guarded it: the "'" taken off a cell that starts with "'" and
// then one of kFormulaStarts; any other cell as it is.
std::string_view WithoutFormulaGuard(std::string_view cell);

// UTF-8 byte order mark, then the rows: fields separated by commas, each row ended by a line
// feed. A field that starts like a formula gets a "'" in front, so that a spreadsheet shows it as
// text; a field is quoted (inner quotes doubled) only when it holds a comma, a quote, a line
// break or begins with white space.
std::string CsvText(const CsvRows& rows);

// One row as CsvText writes it, with its line feed.
void AppendCsvRow(std::string& out, const std::vector<std::string>& row);

// The rows as the file name + ".csv" download ("application/octet-stream").
Response DownloadCsv(const std::string& name, const CsvRows& rows);

}  // namespace vostek::api
