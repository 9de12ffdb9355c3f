// The port store keeps the open ports' upstream logins following their records, whatever a
// change does to them.
#include <gtest/gtest.h>

#include <functional>

#include "config/port_store.hpp"

using namespace vostek;

namespace {

// Far from the numbers the other tests and the defaults use.
constexpr std::int64_t kPort = 47001;

config::ProxyLists Record(std::int64_t port, std::int64_t status) {
  config::ProxyLists r;
  r.Port = port;
  r.Server = "127.0.0.1:1080";
  r.Username = "alice";
  r.Password = "pw";
  r.PortStatus = status;
  return r;
}

void Forget(std::int64_t port) {
  config::Ports().Change([port](config::PortState& state) { state.records.erase(port); });
}

}  // namespace

TEST(PortStore, LoginsFollowTheRecordsAfterEveryChange) {
  struct Step {
    const char* what;
    std::function<void(config::PortState&)> change;
    bool open;
    std::string password;
    bool sealed;
  } steps[] = {
      {"added open", [](auto& s) { s.records[kPort] = Record(kPort, 0); }, true, "pw", false},
      {"closed", [](auto& s) { s.records[kPort].PortStatus = 1; }, false, "", false},
      {"password changed while closed", [](auto& s) { s.records[kPort].Password = "new"; }, false, "", false},
      {"opened again", [](auto& s) { s.records[kPort].PortStatus = 0; }, true, "new", false},
      {"password sealed",
       [](auto& s) {
         s.records[kPort].Password.clear();
         s.records[kPort].SealedPassword = "stored";
       },
       true, "", true},
      {"deleted while open", [](auto& s) { s.records.erase(kPort); }, false, "", false},
  };
  for (const auto& step : steps) {
    config::Ports().Change(step.change);
    auto login = config::Ports().UpstreamOf(kPort);
    ASSERT_EQ(login.has_value(), step.open) << step.what;
    config::PortAtGate gate = config::Ports().AtGate(kPort);
    EXPECT_EQ(gate.login.has_value(), step.open) << step.what;
    if (!login) continue;
    EXPECT_EQ(login->Server, "127.0.0.1:1080") << step.what;
    EXPECT_EQ(login->Password, step.password) << step.what;
    EXPECT_EQ(login->PasswordSealed, step.sealed) << step.what;
    ASSERT_TRUE(gate.record) << step.what;
    EXPECT_EQ(gate.record->Port, kPort) << step.what;
  }
  EXPECT_FALSE(config::Ports().Find(kPort));
  // A connection that ends after its port was deleted does not bring the port back.
  config::Ports().AddConnection(kPort, 100, "200");
  config::Ports().AddTraffic(kPort, 100);
  EXPECT_FALSE(config::Ports().Find(kPort));
}

TEST(PortStore, AdoptKeepsPresentRecordsAndOpensTheNewOnesAsTheirStatusSays) {
  config::Ports().Change([](config::PortState& s) { s.records[kPort] = Record(kPort, 1); });
  config::ProxyLists fetchedTwin = Record(kPort, 0);
  fetchedTwin.Name = "from the account";
  std::vector<std::int64_t> added = config::Ports().Adopt({fetchedTwin, Record(kPort + 1, 0), Record(kPort + 2, 1)});
  EXPECT_EQ(added, (std::vector<std::int64_t>{kPort + 1, kPort + 2}));
  EXPECT_EQ(config::Ports().Find(kPort)->Name, "");  // the local record stays
  EXPECT_FALSE(config::Ports().UpstreamOf(kPort));
  EXPECT_TRUE(config::Ports().UpstreamOf(kPort + 1));
  EXPECT_FALSE(config::Ports().UpstreamOf(kPort + 2));
  EXPECT_TRUE(config::Ports().Read([](const config::PortState& s) { return s.document.ProxyListsKnown; }));

  config::Ports().AddConnection(kPort + 1, 300, "200");
  config::Ports().AddConnection(kPort + 1, 0, "502");
  config::Ports().AddTraffic(kPort + 1, 50);
  config::ProxyLists counted = *config::Ports().Find(kPort + 1);
  EXPECT_EQ(counted.ConnectNum, 2);
  EXPECT_EQ(counted.ConnectSuccess, 2);
  EXPECT_EQ(counted.ConnectFlows, 350);
  EXPECT_EQ(counted.Status, "502");

  for (std::int64_t port : {kPort, kPort + 1, kPort + 2}) Forget(port);
  config::Ports().Change([](config::PortState& s) { s.document.ProxyListsKnown = false; });
}
