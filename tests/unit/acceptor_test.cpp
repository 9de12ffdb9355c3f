#include "core/acceptor.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <boost/asio.hpp>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <vector>

#include "platform/process.hpp"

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

// Out of descriptors, the accept fails again and again; the loop waits and goes on, and the
// connections that waited in the backlog are served once descriptors are free.
TEST(Acceptor, RunningOutOfDescriptorsDoesNotEndTheLoop) {
  asio::io_context io;
  auto acceptor = std::make_shared<tcp::acceptor>(io);
  ASSERT_FALSE(core::OpenListening(*acceptor, core::ListenScope::Loopback, 0));
  std::vector<tcp::socket> served;
  core::StartAccepting(acceptor, [&](tcp::socket socket, const tcp::endpoint&) { served.push_back(std::move(socket)); });
  std::vector<tcp::socket> clients;
  for (int i = 0; i < 3; ++i) {
    clients.emplace_back(io);
    clients.back().connect({asio::ip::make_address("127.0.0.1"), PortOf(*acceptor)});
  }

  // A low limit just above what is open, then every free descriptor taken.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  int highest = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    highest = std::max(highest, std::stoi(entry.path().filename().string()));
  rlimit low = saved;
  low.rlim_cur = std::min<rlim_t>(saved.rlim_cur, static_cast<rlim_t>(highest) + 32);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  std::vector<int> fillers;
  for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) fillers.push_back(fd);
  const int exhausted = errno;

  io.run_for(std::chrono::milliseconds(300));
  const std::size_t servedWhileExhausted = served.size();
  for (int fd : fillers) ::close(fd);
  setrlimit(RLIMIT_NOFILE, &saved);
  ASSERT_EQ(exhausted, EMFILE);
  EXPECT_EQ(servedWhileExhausted, 0u);

  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       served.size() < 3 && std::chrono::steady_clock::now() < until;)
    io.run_for(std::chrono::milliseconds(20));
  EXPECT_EQ(served.size(), 3u);
  acceptor->close();
  io.run_for(std::chrono::seconds(5));
  EXPECT_TRUE(io.stopped());
}

// A program the manager starts (a port's browser, the page opener) keeps none of its sockets:
// once the manager closes a port, the port is free although the program still runs.
TEST(Acceptor, StartedProgramDoesNotHoldThePort) {
  asio::io_context io;
  tcp::acceptor acceptor(io);
  ASSERT_FALSE(core::OpenListening(acceptor, core::ListenScope::AllAddresses, 0));
  const auto port = PortOf(acceptor);
  platform::ProcessResult child = platform::StartProcess({"sleep", "30"}, false);
  ASSERT_TRUE(child.ok) << child.error;
  acceptor.close();
  tcp::acceptor again(io);
  error_code ec = core::OpenListening(again, core::ListenScope::AllAddresses, port);
  ::kill(child.pid, SIGKILL);
  EXPECT_FALSE(ec) << ec.message();
}
