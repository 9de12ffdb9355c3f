// What an import of a parsed list would make, judged against the ports there are now: which
// lines become which ports (with their local and inspection port numbers) and why each other
// line is left out. The preview shows a plan; the import makes one, inside the store change
// that adds its ports, so that what is made is judged against the store as it is then.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "api/import_lines.hpp"
#include "api/port_numbers.hpp"
#include "config/port_store.hpp"

namespace vostek::api {

// Most ports one import makes; the lines after are left out with a reason.
inline constexpr std::size_t kMaxImportPorts = 2000;

struct PlannedPort {
  std::size_t line = 0;
  config::ProxyLists record;  // complete, with its port and inspection port
};

struct ImportReject {
  std::size_t line = 0;
  std::string text;
  std::string reason;
};

struct ImportPlan {
  std::vector<PlannedPort> ports;     // in line order
  std::vector<ImportReject> rejects;  // in line order
  std::size_t skipped = 0;            // blank lines, comments and CSV headers
  std::size_t lines = 0;
};

// `start`: the first local port to hand out, else the ones after the highest port. `host` is
// the machine address every new record keeps.
ImportPlan PlanImport(const config::PortState& state, const std::vector<ImportLine>& lines,
                      std::optional<std::int64_t> start, const std::string& host, const PortProbe& probe = ProbeListen);

}  // namespace vostek::api
