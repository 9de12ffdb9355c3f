// The worker pool that runs every session, relay, listener and server, and the small pool for
// blocking work (libcurl calls, process starts, large file reads) that must stay off it.
#pragma once
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>

namespace vostek::app {

// n / 2 worker threads for n logical processors when n > 2, else 1.
unsigned WorkerCount(unsigned logicalProcessors);

boost::asio::io_context& Io();
boost::asio::thread_pool& BlockingPool();

// Runs the io_context on WorkerCount(hardware) threads; returns when it is stopped.
void RunWorkers();

}  // namespace vostek::app
