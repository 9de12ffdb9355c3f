// The periodic save pass: the live stores into the data file, then the push to the account
// service.
#pragma once
#include <functional>
#include <string>

namespace vostek::config {

struct PushFields {
  std::string session;
  std::string proxyLists;   // compact JSON object keyed by port
  std::string browserType;  // compact JSON {"chrome":…,"edge":…}
};

// The account service installs its push here; without one, passes only save.
void SetPushHandler(std::function<void(PushFields)> handler);

// The whole data file; false when it could not be written ("open file error" is printed).
bool updateFile(const std::string& bytes);

// One pass. With push false (the last save at exit) nothing is sent.
void DealLists(bool push = true);

}  // namespace vostek::config
