// The worker pool that runs every session, relay, listener and server, and the small pool for
// blocking work (libcurl calls, process starts, large file reads) that must stay off it.
#pragma once
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>

namespace vostek::core {

// n / 2 worker threads for n logical processors when n > 2, else 1.
unsigned WorkerCount(unsigned logicalProcessors);

// The threads that run Io(): the worker_threads setting, or WorkerCount of the processors;
// read once, after the settings are loaded.
unsigned WorkerThreads();
// With one worker thread every handler already runs one at a time, and the io_context is told
// so: it then skips its cross-thread hand-offs.
boost::asio::io_context& Io();
boost::asio::thread_pool& BlockingPool();

// Runs the io_context on WorkerThreads() threads; returns when it is stopped.
void RunWorkers();

}  // namespace vostek::core
