#include "core/descriptor_budget.hpp"

#include "platform/open_files.hpp"
#include "platform/console.hpp"

namespace vostek::core {

std::uint64_t DescriptorReserve() {
  return kReservedSessions * kDescriptorsPerSession + kReservedForFiles + kReservedForWebService;
}

std::uint64_t DescriptorsNeeded(std::uint64_t ports) {
  // needed = 2 × ports + 64 sessions × (2 sockets + 4 pipe ends) + files + web service
  return kListenersPerPort * ports + DescriptorReserve();
}

std::uint64_t PortsWithin(std::uint64_t limit) {
  return limit <= DescriptorReserve() ? 0 : (limit - DescriptorReserve()) / kListenersPerPort;
}

std::string RefusalBeyondOpenFiles(std::uint64_t portsAfter, std::uint64_t added) {
  const platform::OpenFileLimit limit = platform::CurrentOpenFileLimit();
  if (added == 0 || limit.unlimited || limit.soft == 0) return {};
  const std::uint64_t needed = DescriptorsNeeded(portsAfter);
  if (needed <= limit.soft) return {};
  return "Too many ports for the open-file limit of " + std::to_string(limit.soft) + ": " + std::to_string(portsAfter) +
         " ports need " + std::to_string(needed) + " open files (" + std::to_string(kListenersPerPort) +
         " listening sockets a port, proxy and inspection, plus " + std::to_string(DescriptorReserve()) +
         " kept for sessions, files and the web service); " + std::to_string(PortsWithin(limit.soft)) +
         " ports fit. Nothing was made: raise the open-file limit (ulimit -n) and start the manager again";
}

void RaiseOpenFileLimitForPorts() {
  const platform::OpenFileLimit limit = platform::RaiseOpenFileLimit();
  if (limit.unlimited || limit.soft == 0 || PortsWithin(limit.soft) >= kManyPorts) return;
  console::Line("The open-file limit is " + std::to_string(limit.soft) + " (the system's most for this user is " +
                std::to_string(limit.hard) + "): the manager can run " + std::to_string(PortsWithin(limit.soft)) +
                " ports. Raise the hard limit (ulimit -Hn, LimitNOFILE) for more");
}

}  // namespace vostek::core
