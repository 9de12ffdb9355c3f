// CSV downloads of the interface (the port list, the traffic statistics).
#pragma once
#include <string>
#include <vector>

#include "api/http_types.hpp"

namespace vostek::api {

using CsvRows = std::vector<std::vector<std::string>>;

// UTF-8 byte order mark, then the rows: fields separated by commas, each row ended by a line
// feed; a field is quoted (inner quotes doubled) only when it holds a comma, a quote, a line
// break or begins with white space.
std::string CsvText(const CsvRows& rows);

// One row as CsvText writes it, with its line feed.
void AppendCsvRow(std::string& out, const std::vector<std::string>& row);

// The rows as the file name + ".csv" download ("application/octet-stream").
Response DownloadCsv(const std::string& name, const CsvRows& rows);

}  // namespace vostek::api
