// The form-body readers on arbitrary requests: the first line is the content type, the rest the
// body. Percent-encoding any bytes and decoding them gives the bytes back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "util/form_reader.hpp"

using namespace vostek::form;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  size_t lf = in.find('\n');
  std::string_view type = lf == std::string_view::npos ? in : in.substr(0, lf);
  std::string_view body = lf == std::string_view::npos ? std::string_view{} : in.substr(lf + 1);
  FieldMap fields;
  ParseFormBody(type, body, fields);
  FieldMap urlFields;
  ParseUrlEncoded(in, urlFields);
  // A pair whose name holds a ";" as sent is skipped; an escaped one ("%3B") is a plain character.
  bool escapedSemicolon = in.find("%3b") != std::string_view::npos || in.find("%3B") != std::string_view::npos;
  for (const auto& [name, value] : urlFields)
    if (name.find(';') != std::string::npos && !escapedSemicolon) std::abort();
  FieldMap parts;
  (void)ParseMultipart(body, MultipartBoundary(type), parts);

  static const char hex[] = "0123456789ABCDEF";
  std::string encoded;
  for (unsigned char c : in) {
    encoded += '%';
    encoded += hex[c >> 4];
    encoded += hex[c & 15];
  }
  auto decoded = PercentDecode(encoded, true);
  if (!decoded || *decoded != in) std::abort();
  return 0;
}
