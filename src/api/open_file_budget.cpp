#include "api/open_file_budget.hpp"

#include "core/descriptor_budget.hpp"
#include "engine/listener.hpp"

namespace vostek::api {

std::string RefusalBeyondOpenFiles(const config::PortState& state, std::size_t added) {
  // Each port counts once whether it has a record, a listener or both: a closed port keeps its
  // listener, and the ports of an account signed out of keep theirs too.
  std::size_t held = state.records.size();
  for (std::int64_t port : engine::ListeningPorts()) held += state.records.count(port) ? 0 : 1;
  return core::RefusalBeyondOpenFiles(held + added, added);
}

}  // namespace vostek::api
