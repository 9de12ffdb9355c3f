// Switching the signed-in account: the current account's document goes into its own file, the
// new account's saved document becomes the configuration, and the maps hold the new account's
// ports (open, with listeners).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "config/models.hpp"

namespace vostek::config {

// False when the account name cannot name a file (the account stays as it was).
bool SwitchAccount(const std::string& userName, const std::string& session);

// Puts records fetched or loaded for the signed-in account into the maps and opens them for
// traffic; records already present for a port are kept. Returns the ports added, whose
// listeners the caller starts (outside any lock).
std::vector<std::int64_t> AdoptRecords(const std::vector<ProxyLists>& records);

// Starts the listener of every port (with the inspection port of its record).
void StartListenersFor(const std::vector<std::int64_t>& ports);

}  // namespace vostek::config
