// The completion token of our coroutines' asynchronous operations: `co_await op(…,
// kAwaitErrorAsValue)` gives a tuple whose first element is the operation's error code, so a
// failed read or write is a value to look at, never an exception.
#pragma once
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace vostek {

inline constexpr auto kAwaitErrorAsValue = boost::asio::as_tuple(boost::asio::use_awaitable);

}  // namespace vostek
