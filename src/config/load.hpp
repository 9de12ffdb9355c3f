// Start-up load: init.json, the data file and columns.json into the port store.
#pragma once
#include <cstdint>
#include <vector>

#include "config/models.hpp"

namespace vostek::config {

InitFileDefaults ReadInitJson();

// The start-up load into the port store; the ports whose port_status is open carry traffic,
// closed ones stay closed. Returns the start list: the port of every record in file order,
// duplicates kept.
std::vector<std::int64_t> LoadPortStore();

// One console line when some stored secret of the document does not open with this user's
// key: the values are kept as they are, and the line names the key file that must come back.
void ReportSealedSecrets(const ProxyConfiguration& doc);

}  // namespace vostek::config
