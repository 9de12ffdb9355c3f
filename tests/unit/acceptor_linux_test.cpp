// The accept loop and the system's own limits: running out of descriptors, and the sockets a
// started program could inherit. Both are told with Linux's means (rlimit, /proc, kill).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <boost/asio.hpp>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <vector>

#include "core/acceptor.hpp"
#include "platform/process.hpp"

using namespace vostek;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {

std::uint16_t PortOf(const tcp::acceptor& acceptor) { return acceptor.local_endpoint().port(); }

}  // namespace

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
