// A real session on loopback sockets for the case a client cannot bring about from outside
// without the port API: a port that has a record but no upstream login (it is closed).
#include <gtest/gtest.h>

#include <boost/asio.hpp>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "config/port_store.hpp"
#include "engine/session.hpp"
#include "monitor/uselog.hpp"
#include "test_env.hpp"

using namespace vostek;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;
namespace fs = std::filesystem;

TEST(Session, PortWithoutUpstreamEntryRefusesAndRecords) {
  std::string oldHome = std::getenv(test::kHomeVariable) ? std::getenv(test::kHomeVariable) : "";
  fs::path home = fs::temp_directory_path() / ("session-" + monitor::NewUuid());
  fs::create_directories(home);
  test::SetEnv(test::kHomeVariable, home.string());
  monitor::ReloadUseLog();

  asio::io_context io;
  tcp::acceptor acceptor(io, {asio::ip::make_address("127.0.0.1"), 0});
  const std::int64_t port = acceptor.local_endpoint().port();
  config::Ports().Change([port](config::PortState& state) {
    state.records[port].Port = port;
    state.records[port].PortStatus = 1;  // closed: the store gives it no upstream login
  });
  ASSERT_FALSE(config::Ports().UpstreamOf(port));
  tcp::endpoint peer;
  acceptor.async_accept(peer, [port, &peer](boost::system::error_code ec, tcp::socket s) {
    if (!ec) engine::StartSession(std::move(s), peer, port);
  });
  std::thread runner([&io] { io.run(); });

  std::string got;
  {
    asio::io_context clientIo;
    tcp::socket client(clientIo);
    client.connect(acceptor.local_endpoint());
    asio::write(client, asio::buffer(std::string("CONNECT a.test:443 HTTP/1.1\r\n\r\n")));
    boost::system::error_code ec;
    asio::read(client, asio::dynamic_buffer(got), ec);
    EXPECT_EQ(ec, asio::error::eof);
  }
  runner.join();

  // The refusal comes instead of the success answer, as the end of the exchange.
  // The client is told where to look: the port is closed in the manager.
  const std::string reason = "The port is closed in the manager: open it there to use it";
  EXPECT_EQ(got, "HTTP/1.1 502 Bad Gateway\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
                     std::to_string(10 + reason.size()) + "\r\nConnection: close\r\n\r\nerrorMsg: " + reason);
  auto list = monitor::GetUseLog();
  ASSERT_EQ(list.size(), 1u);
  const auto& r = list[0].as_object();
  EXPECT_EQ(r.at("code").as_int64(), -1);
  EXPECT_EQ(r.at("port").as_int64(), port);
  EXPECT_EQ(r.at("host").as_string(), "a.test:443");
  EXPECT_EQ(r.at("url").as_string(), "a.test:443");
  EXPECT_EQ(r.at("use_protocol").as_string(), "https");
  EXPECT_EQ(r.at("troubleshooting").as_string(), "-");
  EXPECT_EQ(r.at("result").as_string(), reason);
  // No counter moves for a session that never reached the upstream.
  EXPECT_EQ(config::Ports().Find(port).value_or(config::ProxyLists{}).ConnectNum, 0);
  config::Ports().Change([port](config::PortState& state) { state.records.erase(port); });
  test::SetEnv(test::kHomeVariable, oldHome);
  monitor::ReloadUseLog();
  test::RemoveTempDir(home);
}
