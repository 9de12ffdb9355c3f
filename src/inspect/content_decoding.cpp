#include "inspect/content_decoding.hpp"

#include <boost/beast/zlib/inflate_stream.hpp>

#include "util/text.hpp"

namespace vostek::inspect {
namespace {

namespace zlib = boost::beast::zlib;

// Inflates a raw deflate stream that must end within the body.
std::optional<std::string> InflateRaw(std::string_view data, std::size_t limit) {
  zlib::inflate_stream stream;
  stream.reset(15);
  zlib::z_params zs{};
  zs.next_in = data.data();
  zs.avail_in = data.size();
  std::string out;
  char piece[16 * 1024];
  for (;;) {
    zs.next_out = piece;
    zs.avail_out = sizeof piece;
    boost::system::error_code ec;
    stream.write(zs, zlib::Flush::sync, ec);
    out.append(piece, sizeof piece - zs.avail_out);
    if (out.size() > limit) return std::nullopt;
    if (ec == zlib::error::end_of_stream) return out;
    if (ec && ec != zlib::error::need_buffers) return std::nullopt;
    // Input used up without the stream's end: the body is not whole.
    if (zs.avail_in == 0 && zs.avail_out != 0) return std::nullopt;
  }
}

// The deflate stream inside a gzip member: after the 10-byte header and its optional fields.
std::optional<std::string> Gunzip(std::string_view d, std::size_t limit) {
  if (d.size() < 18 || static_cast<unsigned char>(d[0]) != 0x1f || static_cast<unsigned char>(d[1]) != 0x8b ||
      d[2] != 8)
    return std::nullopt;
  const unsigned flags = static_cast<unsigned char>(d[3]);
  std::size_t at = 10;
  if (flags & 4) {  // extra field
    if (at + 2 > d.size()) return std::nullopt;
    at += 2 + (static_cast<unsigned char>(d[at]) | (static_cast<unsigned char>(d[at + 1]) << 8));
  }
  for (unsigned zeroEnded : {8u, 16u}) {  // file name, comment
    if (!(flags & zeroEnded)) continue;
    std::size_t end = d.find('\0', at);
    if (end == std::string_view::npos) return std::nullopt;
    at = end + 1;
  }
  if (flags & 2) at += 2;  // header checksum
  if (at >= d.size()) return std::nullopt;
  return InflateRaw(d.substr(at), limit);
}

// "deflate" is meant as a zlib stream, though some sites send it raw.
std::optional<std::string> Deflate(std::string_view d, std::size_t limit) {
  if (d.size() >= 2 && (static_cast<unsigned char>(d[0]) & 0x0f) == 8 &&
      ((static_cast<unsigned char>(d[0]) << 8) | static_cast<unsigned char>(d[1])) % 31 == 0) {
    if (auto out = InflateRaw(d.substr(2), limit)) return out;
  }
  return InflateRaw(d, limit);
}

}  // namespace

std::optional<std::string> DecodeContent(std::string_view coding, std::string_view body, std::size_t limit) {
  const std::string c = text::ToLower(text::Trim(coding));
  if (c == "gzip" || c == "x-gzip") return Gunzip(body, limit);
  if (c == "deflate") return Deflate(body, limit);
  return std::nullopt;
}

}  // namespace vostek::inspect
