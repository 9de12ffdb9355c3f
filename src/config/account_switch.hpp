// Switching the signed-in account: the current account's document goes into its own file, the
// new account's saved document becomes the configuration, and the port store holds the new
// account's ports, open as their status says. Starting their listeners is the caller's part.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "config/models.hpp"

namespace vostek::config {

// The ports of the new account, whose listeners the caller starts (outside any lock); nullopt
// when the account name cannot name a file (the account stays as it was).
std::optional<std::vector<std::int64_t>> SwitchAccount(const std::string& userName, const std::string& session);

}  // namespace vostek::config
