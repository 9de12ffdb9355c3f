// Start-up load: init.json, the data file and columns.json into the stores.
#pragma once
#include <cstdint>
#include <vector>

#include "config/models.hpp"

namespace vostek::config {

InitDefaultConfDataJson ReadInitJson();

// The load half of InitSocks. Returns the start list: the port of every record in file order,
// duplicates kept.
std::vector<std::int64_t> LoadStores();

// Opens the loaded ports whose port_status is open; closed ports stay closed.
void FillConnectPortMap();

// One console line when some stored secret of the document does not open with this user's
// key: the values are kept as they are, and the line names the key file that must come back.
void ReportSealedSecrets(const ProxyConfiguration& doc);

}  // namespace vostek::config
