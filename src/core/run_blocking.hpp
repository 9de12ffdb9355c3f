// Runs a blocking function on the blocking pool and resumes the awaiting coroutine on its own
// executor with the result (or the exception the function threw). Include only in files that
// use Asio anyway.
#pragma once
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <exception>
#include <type_traits>

#include "core/runtime.hpp"

namespace vostek::core {

// The token says how the caller waits: awaited at once by default, or deferred to run beside
// other work (a parallel group).
template <typename F, typename R = std::invoke_result_t<F>, typename Token = boost::asio::use_awaitable_t<>>
auto RunBlocking(F f, Token token = {}) {
  namespace asio = boost::asio;
  return asio::async_initiate<Token, void(std::exception_ptr, R)>(
      [](auto handler, F fn) {
        auto work = asio::make_work_guard(asio::get_associated_executor(handler));
        asio::post(BlockingPool(), [handler = std::move(handler), fn = std::move(fn),
                                    work = std::move(work)]() mutable {
          std::exception_ptr error;
          R result{};
          try {
            result = fn();
          } catch (...) {
            error = std::current_exception();
          }
          auto ex = work.get_executor();
          // The exception moves on whole: its last reference is dropped on the awaiting side,
          // never here while the other thread may still read it.
          asio::dispatch(ex, [handler = std::move(handler), error = std::move(error),
                              result = std::move(result)]() mutable { std::move(handler)(error, std::move(result)); });
        });
      },
      token, std::move(f));
}

}  // namespace vostek::core
