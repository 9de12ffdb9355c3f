// Reading one HTTP/1 message head whole from a connection, and no further: what follows it (its
// body, the next message) stays buffered.
#pragma once
#include <boost/asio/awaitable.hpp>
#include <string>

#include "util/error.hpp"

namespace vostek::engine {

class BufferedConn;

struct HeadRead {
  std::string head;      // through the blank line that ends it
  Error error;           // none when the head is whole
  bool nothing = false;  // the connection ended (or went quiet) before a byte of a head
};

// Blank lines before the head are skipped, as HTTP/1.1 allows; a head of more than
// kMaxHeadBytes is an error.
boost::asio::awaitable<HeadRead> ReadWholeHead(BufferedConn& conn);

}  // namespace vostek::engine
