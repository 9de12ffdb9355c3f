// The periodic save pass: the live port store into the data file, then the push to the account
// service.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "config/models.hpp"

namespace vostek::config {

struct PushFields {
  std::string session;
  std::string proxyLists;   // compact JSON object keyed by port
  std::string browserType;  // compact JSON {"chrome":…,"edge":…}
};

// The compact JSON text of a port map as the account service keeps it: an object keyed by the
// port in decimal, one full record (plain secrets) per key.
std::string EncodePortMap(const std::map<std::int64_t, ProxyLists>& ports);

// The account service installs its push here; without one, passes only save.
void SetPushHandler(std::function<void(PushFields)> handler);

// The whole data file; false when it could not be written ("open file error" is printed).
bool WriteDataFile(const std::string& bytes);

// The configuration document as it is now: the settings with the live port records and browser
// settings of the store, sorted by port. Once a port list is known the store is the truth, so an
// emptied store gives an empty list, never the list last read from a file.
ProxyConfiguration LiveDocument();

// One pass: the live document into the data file, then, when push is true and a port list is
// known, the list to the account service. With push false (the last save at exit) nothing is
// sent.
void SaveAndPush(bool push = true);

}  // namespace vostek::config
