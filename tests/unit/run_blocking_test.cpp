#include <gtest/gtest.h>

#include <boost/asio.hpp>
#include <stdexcept>
#include <thread>

#include "api/http_types.hpp"
#include "core/run_blocking.hpp"

using namespace vostek;
namespace asio = boost::asio;

// A handler runs on the blocking pool; its reply, or the exception it threw, comes back to the
// coroutine on its own executor, and whatever the job captured is destroyed once.
TEST(RunBlocking, ResultsAndExceptionsComeBack) {
  asio::io_context io;
  std::thread::id ioThread, jobThread;
  std::string body, error;
  auto owned = std::make_shared<int>(1);
  std::weak_ptr<int> watch = owned;
  asio::co_spawn(
      io,
      [&, owned = std::move(owned)]() mutable -> asio::awaitable<void> {
        ioThread = std::this_thread::get_id();
        auto job = core::RunBlocking([&, keep = std::move(owned)] {
          jobThread = std::this_thread::get_id();
          api::Response r;
          r.body = "reply " + std::to_string(*keep);
          return r;
        });
        api::Response r = co_await std::move(job);
        EXPECT_EQ(std::this_thread::get_id(), ioThread);
        body = r.body;
        auto failing = core::RunBlocking([]() -> api::Response { throw std::runtime_error("handler failed"); });
        try {
          co_await std::move(failing);
        } catch (const std::exception& e) {
          error = e.what();
        }
      },
      asio::detached);
  io.run();
  EXPECT_EQ(body, "reply 1");
  EXPECT_EQ(error, "handler failed");
  EXPECT_NE(jobThread, ioThread);
  EXPECT_TRUE(watch.expired());
}
