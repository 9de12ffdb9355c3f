// The inspection ports' exchanges as HAR needs them: both heads, the bodies as far as the capture
// keeps them, the HTTP versions and the phases of each exchange. http_logs.log keeps its own
// fixed format (no response body, no times); this store lives beside it in the logs folder as
// http_exchanges.log, one JSON object per line, bodies in Base64 so that any bytes survive.
//
// The store is bounded: after each append, once it holds more than its built-in bounds allow by
// half (so that it is not rewritten often), the oldest exchanges are dropped until it fits them
// again. TrimExchanges applies any other bounds (the log retention) the same way.
#pragma once
#include <boost/json/object.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "inspect/capture.hpp"
#include "platform/file.hpp"
#include "util/error.hpp"

namespace vostek::inspect {

struct StoredExchange {
  std::string Id;  // the "uuid" of the exchange's usage record
  RequestResponsePair Pair;
};

// A bound of 0 does not apply.
struct ExchangeBounds {
  std::size_t maxRecords = 0;
  std::int64_t maxAgeSeconds = 0;
  std::uint64_t maxBytes = 0;  // of the store's file
};

// 10,000 exchanges, 7 days, 256 MiB.
ExchangeBounds BuiltInExchangeBounds();

// One line of the store (without its line feed), and back; nullopt for a line that is no exchange.
std::string ExchangeLine(const StoredExchange& exchange);
std::optional<StoredExchange> ExchangeFromLine(std::string_view line);

std::string ExchangeStorePath();

// Appends the exchange and keeps the store within its built-in bounds. Does file I/O: call it off
// the worker threads.
void StoreExchange(const StoredExchange& exchange);

// Drops the oldest exchanges until the store is within the bounds (every bound that is not 0);
// returns how many were dropped, or the error that left the store as it was.
struct TrimResult {
  std::size_t dropped = 0;
  Error error{};
};
TrimResult TrimExchanges(const ExchangeBounds& bounds, std::int64_t nowUnixMs);

// The chosen exchanges read one at a time, so that a large store is never held whole. It reads
// the store's file as it was when the reader was made: a trim that replaces the file meanwhile
// does not disturb it. Does file I/O: use it off the worker threads.
class ExchangeReader {
 public:
  struct Place {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
  };
  ExchangeReader(platform::File file, std::vector<Place> places);
  ExchangeReader(ExchangeReader&& other) noexcept = default;
  ExchangeReader& operator=(ExchangeReader&&) = delete;
  ExchangeReader(const ExchangeReader&) = delete;
  ExchangeReader& operator=(const ExchangeReader&) = delete;

  // The next exchange; nullopt after the last. A line that can no longer be read is passed over.
  std::optional<StoredExchange> Next();

 private:
  platform::File file_;
  std::vector<Place> places_;
  std::size_t next_ = 0;
  std::string line_;
};

// The exchanges of one port (0: every port) that began in [fromUnixMs, toUnixMs] (a bound of 0
// does not apply), oldest first.
ExchangeReader OpenExchangeReader(std::int64_t port, std::int64_t fromUnixMs, std::int64_t toUnixMs);
// The same, read whole.
std::vector<StoredExchange> ReadExchanges(std::int64_t port, std::int64_t fromUnixMs, std::int64_t toUnixMs);
std::optional<StoredExchange> FindExchange(const std::string& id);

// Empties the store.
Error ClearExchanges();

// How many exchanges the store holds and the size of its file.
struct ExchangeStoreSize {
  std::size_t records = 0;
  std::uint64_t bytes = 0;
};
ExchangeStoreSize ExchangeStoreSizeNow();

}  // namespace vostek::inspect
