// A response body as the site sent it, made readable: gzip and deflate content codings undone,
// so that HAR viewers show the page rather than its compressed bytes. Other codings (br, for one)
// are left as they came.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vostek::inspect {

// Decoded bodies grow at most to this size (a small body may unpack to a great deal).
inline constexpr std::size_t kMaxDecodedBody = 16 * 1024 * 1024;

// The body with its Content-Encoding ("gzip", "x-gzip", "deflate"; any letter case) undone;
// nullopt for another coding, a body that does not decode whole, or one that would grow past
// the limit.
std::optional<std::string> DecodeContent(std::string_view coding, std::string_view body,
                                         std::size_t limit = kMaxDecodedBody);

}  // namespace vostek::inspect
