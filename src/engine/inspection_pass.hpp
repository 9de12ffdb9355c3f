// The pass with which this process's inspection ports reach their proxy ports: a random secret
// made once per process and sent as the Proxy-Authorization of every chained request (and of the
// CONNECT head). An inspection port has already run the port's client checks on its own client,
// whose address the proxy port cannot see; no other program can know the secret, so a request
// carrying it is one of ours and the proxy port does not check the client address again.
#pragma once
#include <string>
#include <string_view>

#include "config/models.hpp"

namespace vostek::engine {

// The Proxy-Authorization value ("Basic …") that carries the pass.
const std::string& InspectionPassAuthorization();

// True when the request head holds a Proxy-Authorization field whose value is the pass.
bool CarriesInspectionPass(std::string_view head);

// For a proxy port's session whose client carries the pass: the port's own client address lists
// are left out of the session's copy of the record, since the inspection port applied them to its
// real client. (The global lists always hold the loopback address from which the inspection port
// comes.) Destination lists and rules stay.
void LeaveOutClientAddressLists(config::ProxyLists& record);

}  // namespace vostek::engine
