// Reading an HTTP head leniently: some peers (the proxy port's own refusal text among them) end
// their lines with a bare line feed, which the strict HTTP parser rejects.
#pragma once
#include <boost/beast/core/flat_buffer.hpp>
#include <cstddef>
#include <string>
#include <string_view>

namespace vostek::inspect {

// Position just after the empty line that ends the head ("\r\n\r\n", "\n\n" or "\n\r\n"), or
// npos while the head is incomplete. Leading empty lines are not part of the head.
std::size_t FindHeadEnd(std::string_view data);

// The head with every bare line feed turned into CR LF.
std::string NormalizeLineEnds(std::string_view head);

// The status code of a status line such as "HTTP/1.1 200 Connection established"; 0 when the
// line is not one.
int StatusOfLine(std::string_view head);

// Readies the start of a peer's answer for the strict parser: drops the empty lines before it and,
// once the buffer holds the whole head, turns the head's bare line feeds into CR LF (what follows
// the head is left as it came). True when the whole head is in hand.
bool TidyHead(boost::beast::flat_buffer& buf);

}  // namespace vostek::inspect
