// The multipart form reader on arbitrary bodies, and on well-formed bodies built from arbitrary
// fields: every text field of a well-formed body is read back with its value, file parts are left
// out, and no field is read that the body does not hold.
// Input: the first line is the content type, the rest the body; the same bytes, cut at "\x01"
// into name/value pieces, give the fields of the built body.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "util/form_reader.hpp"

using namespace vostek::form;

namespace {

std::vector<std::string_view> Pieces(std::string_view in) {
  std::vector<std::string_view> out;
  for (;;) {
    size_t cut = in.find('\x01');
    out.push_back(in.substr(0, cut));
    if (cut == std::string_view::npos) return out;
    in.remove_prefix(cut + 1);
  }
}

// Names that a quoted parameter carries as they are: no quote, backslash or line break.
bool PlainName(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c == '"' || c == '\\' || c == '\r' || c == '\n') return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  size_t lf = in.find('\n');
  std::string_view type = lf == std::string_view::npos ? in : in.substr(0, lf);
  std::string_view body = lf == std::string_view::npos ? std::string_view{} : in.substr(lf + 1);
  std::string boundary = MultipartBoundary(type);
  FieldMap raw;
  bool ok = ParseMultipart(body, boundary, raw);
  if (boundary.empty() && (ok || !raw.empty())) std::abort();
  // A field read from a body is a slice of that body.
  for (const auto& [name, value] : raw)
    if (body.find(value) == std::string_view::npos) std::abort();

  // A well-formed body: boundary, then (name, value, is-file) pieces.
  auto pieces = Pieces(in);
  std::string b = pieces.size() > 1 ? std::string(pieces[0]) : "b";
  if (b.empty() || b.size() > 70 || b.find_first_of("\r\n\"\\") != std::string::npos) return 0;
  std::string built;
  FieldMap expected;
  for (size_t i = 1; i + 1 < pieces.size(); i += 2) {
    std::string_view name = pieces[i], value = pieces[i + 1];
    if (!PlainName(name)) return 0;
    // A value holding the delimiter would end the part early.
    if (("\r\n" + std::string(value) + "\r\n").find("\r\n--" + b) != std::string::npos) return 0;
    bool file = !value.empty() && value[0] == 'F';
    built += "--" + b + "\r\nContent-Disposition: form-data; name=\"" + std::string(name) + "\"";
    if (file) built += "; filename=\"f.txt\"\r\nContent-Type: text/plain";
    built += "\r\n\r\n" + std::string(value) + "\r\n";
    if (!file) expected.emplace(name, value);
  }
  built += "--" + b + "--\r\n";
  FieldMap got;
  if (!ParseMultipart(built, b, got) || got != expected) std::abort();
  // The content type the browser sends names the same boundary.
  if (MultipartBoundary("multipart/form-data; boundary=\"" + b + "\"") != b) std::abort();
  return 0;
}
