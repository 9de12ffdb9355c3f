// Which client addresses count as this computer, and the stored names of the two choices.
#include <gtest/gtest.h>

#include <boost/asio/ip/address.hpp>

#include "core/client_scope.hpp"

namespace vostek {
namespace {

TEST(ClientScope, ThisComputerIsTheLoopbackInEitherFamilyAndItsMappedForm) {
  struct Case {
    const char* address;
    bool here;
  };
  const Case cases[] = {
      {"127.0.0.1", true},           {"127.255.3.9", true}, {"::1", true},       {"::ffff:127.0.0.1", true},
      {"::ffff:127.8.0.1", true},    {"128.0.0.1", false},  {"10.0.0.1", false}, {"198.18.27.2", false},
      {"::ffff:198.18.27.2", false}, {"::2", false},        {"fe80::1", false},  {"0.0.0.0", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(core::IsThisComputer(boost::asio::ip::make_address(c.address)), c.here) << c.address;
  }
}

TEST(ClientScope, TheStoredNamesReadBackAndNothingElseIsAChoice) {
  for (auto scope : {core::ClientScope::ThisComputer, core::ClientScope::LocalNetwork}) {
    EXPECT_EQ(core::ParseClientScope(core::ClientScopeName(scope)), scope);
  }
  EXPECT_EQ(core::ClientScopeName(core::ClientScope::ThisComputer), "this_computer");
  EXPECT_EQ(core::ClientScopeName(core::ClientScope::LocalNetwork), "local_network");
  for (const char* other : {"", "everyone", "Local_Network", "this_computer "}) {
    EXPECT_FALSE(core::ParseClientScope(other).has_value()) << other;
  }
}

}  // namespace
}  // namespace vostek
