// How many proxy ports fit in the process's open-file limit. Each port holds its listening
// sockets for as long as it lives; whatever the ports leave is what sessions, files and the web
// service run on, and a port list that leaves too little has accepts fail, the use log unopened
// and working ports answer errors. Changes that add ports are judged against this budget first.
#pragma once
#include <cstdint>
#include <string>

namespace vostek::core {

// Listening sockets of one port: its proxy socket and its inspection proxy's.
inline constexpr std::uint64_t kListenersPerPort = 2;
// A relayed session holds the client's and the upstream's sockets and, while splicing, two pipes
// (four ends).
inline constexpr std::uint64_t kDescriptorsPerSession = 2 + 4;
// Sessions the budget keeps room for whatever the number of ports.
inline constexpr std::uint64_t kReservedSessions = 64;
// The standard streams, the run log, the use log and its index, the capture file, the exchange
// store, the data file while it is written, the signing CA and settings files, the event loop's
// own descriptors.
inline constexpr std::uint64_t kReservedForFiles = 32;
// The API and monitoring sockets, the pages' connections and the calls to the account and
// product services.
inline constexpr std::uint64_t kReservedForWebService = 64;

// Descriptors kept free of listeners for sessions, files and the web service.
std::uint64_t DescriptorReserve();

// Descriptors `ports` ports need together with the reserve.
std::uint64_t DescriptorsNeeded(std::uint64_t ports);

// The most ports an open-file limit of `limit` holds.
std::uint64_t PortsWithin(std::uint64_t limit);

// Empty when `portsAfter` ports (the ports there would be, `added` of them new) fit in the
// current open-file limit; otherwise the message that refuses the change, with the figures.
std::string RefusalBeyondOpenFiles(std::uint64_t portsAfter, std::uint64_t added);

// Raises the soft open-file limit to the hard one; says so on the console when even the hard
// limit holds fewer ports than a user of many ports makes (kManyPorts).
inline constexpr std::uint64_t kManyPorts = 2000;
void RaiseOpenFileLimitForPorts();

}  // namespace vostek::core
