// The check every change that adds ports makes first: the ports there would be must leave
// enough of the open-file limit for sessions, files and the web service.
#pragma once
#include <cstddef>
#include <string>

#include "config/port_store.hpp"

namespace vostek::api {

// Empty when `added` new ports beside the ports of `state` (and any other port our listeners
// still serve) fit in the open-file limit; otherwise the message that refuses the change, with
// the figures. Called inside the store change that would add them.
std::string RefusalBeyondOpenFiles(const config::PortState& state, std::size_t added);

}  // namespace vostek::api
