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

// Opens every loaded port for traffic, whatever its port_status.
void FillConnectPortMap();

}  // namespace vostek::config
