#include "core/acceptor.hpp"

#include <gtest/gtest.h>

#include <boost/asio.hpp>
#include <chrono>
#include <vector>

using namespace vostek;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {

bool HasIpv6Loopback() {
  asio::io_context io;
  tcp::acceptor probe(io);
  error_code ec;
  probe.open(tcp::v6(), ec);
  if (!ec) probe.bind({asio::ip::address_v6::loopback(), 0}, ec);
  return !ec;
}

// A plain client connect, as a browser or a proxy client makes it: the kernel completes it
// against the backlog, so no accept loop has to run.
error_code ConnectTo(const std::string& address, std::uint16_t port) {
  asio::io_context io;
  tcp::socket client(io);
  error_code ec;
  client.connect({asio::ip::make_address(address), port}, ec);
  return ec;
}

std::uint16_t PortOf(const tcp::acceptor& acceptor) { return acceptor.local_endpoint().port(); }

}  // namespace

// The management and monitoring services stay on 127.0.0.1: another loopback address or ::1
// is refused. The proxy and inspection ports take both address families on every address.
TEST(Acceptor, ScopeDecidesWhoReachesThePort) {
  const bool ipv6 = HasIpv6Loopback();
  struct Case {
    core::ListenScope scope;
    std::string address;
    bool reached;
  } cases[] = {
      {core::ListenScope::Loopback, "127.0.0.1", true},     {core::ListenScope::Loopback, "127.0.0.2", false},
      {core::ListenScope::Loopback, "::1", false},          {core::ListenScope::AllAddresses, "127.0.0.1", true},
      {core::ListenScope::AllAddresses, "127.0.0.2", true}, {core::ListenScope::AllAddresses, "::1", true},
  };
  for (const auto& c : cases) {
    if (!ipv6 && c.address == "::1") continue;
    SCOPED_TRACE(c.address + (c.scope == core::ListenScope::Loopback ? " on loopback" : " on all addresses"));
    asio::io_context io;
    tcp::acceptor acceptor(io);
    ASSERT_FALSE(core::OpenListening(acceptor, c.scope, 0));
    error_code ec = ConnectTo(c.address, PortOf(acceptor));
    if (c.reached) EXPECT_FALSE(ec) << ec.message();
    else EXPECT_EQ(ec, asio::error::connection_refused) << ec.message();
  }
}

// A port another program listens on is reported as in use, whichever scope asks for it.
TEST(Acceptor, PortHeldElsewhereIsReportedInUse) {
  asio::io_context io;
  tcp::acceptor held(io, {asio::ip::address_v4::any(), 0});  // listening, without reuse_address
  held.listen();
  for (auto scope : {core::ListenScope::AllAddresses, core::ListenScope::Loopback}) {
    tcp::acceptor acceptor(io);
    EXPECT_EQ(core::OpenListening(acceptor, scope, PortOf(held)), asio::error::address_in_use);
    EXPECT_FALSE(acceptor.is_open());
  }
}

// Connections reach the handler; closing the acceptor ends the loop, whether it is closed while
// the loop waits or between two accepts, and the port opens again at once, though the closed
// connections still linger in TIME_WAIT on it.
TEST(Acceptor, ClosingEndsTheLoopAndFreesThePort) {
  for (bool closeBetweenAccepts : {false, true}) {
    SCOPED_TRACE(closeBetweenAccepts ? "closed between two accepts" : "closed while waiting");
    asio::io_context io;
    auto acceptor = std::make_shared<tcp::acceptor>(io);
    ASSERT_FALSE(core::OpenListening(*acceptor, core::ListenScope::AllAddresses, 0));
    const auto port = PortOf(*acceptor);
    int accepted = 0;
    core::StartAccepting(acceptor, [&](tcp::socket socket, const tcp::endpoint&) {
      // The server closes first: its side of the connection stays in TIME_WAIT on the port.
      error_code ignored;
      socket.shutdown(tcp::socket::shutdown_both, ignored);
      socket.close();
      if (++accepted < 3) return;
      if (closeBetweenAccepts) acceptor->close();
      else asio::post(io, [&] { acceptor->close(); });
    });
    std::vector<tcp::socket> clients;
    for (int i = 0; i < 3; ++i) {
      clients.emplace_back(io);
      clients.back().connect({asio::ip::make_address("127.0.0.1"), port});
    }
    // run_for returns early only once the loop has ended: nothing else keeps the context busy.
    io.run_for(std::chrono::seconds(10));
    EXPECT_TRUE(io.stopped());
    EXPECT_EQ(accepted, 3);
    tcp::acceptor again(io);
    EXPECT_FALSE(core::OpenListening(again, core::ListenScope::AllAddresses, port));
  }
}
