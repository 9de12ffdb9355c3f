// The relay on real loopback sockets: the end of one direction is passed on and the other
// direction goes on until it ends too.
#include <gtest/gtest.h>

#include <boost/asio.hpp>
#include <string>
#include <thread>

#include "engine/buffered_conn.hpp"
#include "engine/relay.hpp"

using namespace vostek;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

// A connected pair of loopback sockets: (ours, theirs).
std::pair<tcp::socket, tcp::socket> Pair(asio::io_context& io) {
  tcp::acceptor acceptor(io, {asio::ip::make_address("127.0.0.1"), 0});
  tcp::socket a(io), b(io);
  a.connect(acceptor.local_endpoint());
  acceptor.accept(b);
  return {std::move(a), std::move(b)};
}

}  // namespace

TEST(Relay, AHalfClosedSideStillGetsTheWholeAnswer) {
  for (bool clientEndsFirst : {true, false}) {
    asio::io_context io;
    auto [clientSide, client] = Pair(io);  // the relay's client end, and the client
    auto [targetSide, target] = Pair(io);  // the relay's target end, and the target
    engine::BufferedConn conn(std::move(clientSide), 4096);
    engine::BufferedConn targetConn(std::move(targetSide), 4096);
    std::int64_t up = -1, down = -1;
    asio::co_spawn(io,
                   engine::RelayBothWays(
                       conn, targetConn,
                       [&](const std::string&, std::int64_t r, std::int64_t w) {
                         down = r;
                         up = w;
                       },
                       true),
                   asio::detached);
    std::thread relay([&io] { io.run(); });

    // One side says everything it will say and ends its sending; the other side reads to the end,
    // then answers at length, and the first side reads the whole answer.
    tcp::socket& first = clientEndsFirst ? client : target;
    tcp::socket& second = clientEndsFirst ? target : client;
    const std::string question = "question";
    const std::string answer(300000, 'a');
    asio::write(first, asio::buffer(question));
    first.shutdown(tcp::socket::shutdown_send);
    std::string got;
    boost::system::error_code ec;
    asio::read(second, asio::dynamic_buffer(got), ec);
    EXPECT_EQ(ec, asio::error::eof);
    EXPECT_EQ(got, question);
    asio::write(second, asio::buffer(answer));
    second.shutdown(tcp::socket::shutdown_send);
    std::string back;
    asio::read(first, asio::dynamic_buffer(back), ec);
    EXPECT_EQ(ec, asio::error::eof);
    EXPECT_EQ(back.size(), answer.size());
    relay.join();  // the relay ends once both directions have ended
    EXPECT_EQ(clientEndsFirst ? up : down, static_cast<std::int64_t>(question.size()));
    EXPECT_EQ(clientEndsFirst ? down : up, static_cast<std::int64_t>(answer.size()));
    EXPECT_FALSE(conn.IsOpen());
    EXPECT_FALSE(targetSide.is_open());
  }
}
