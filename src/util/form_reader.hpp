// Readers of what a browser sends in a request: percent-encoded text, query strings and form
// bodies (URL-encoded or multipart). Pure functions over bytes, so they can be tested alone.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vostek::form {

using FieldMap = std::map<std::string, std::string>;

// %XX escapes decoded; with plusAsSpace, "+" becomes a space (query and form encoding). nullopt
// when an escape is malformed ("%" not followed by two hexadecimal digits).
std::optional<std::string> PercentDecode(std::string_view text, bool plusAsSpace);

// "a=1&b=2" into fields. The first value of a name wins; a pair whose name or value does not
// decode, or whose name holds a ";", is skipped and the others are kept.
void ParseUrlEncoded(std::string_view text, FieldMap& out);

// The boundary parameter of a "multipart/form-data; boundary=…" content type; empty when the
// type is not multipart form data or has no boundary.
std::string MultipartBoundary(std::string_view contentType);

// The text fields of a multipart form body (file parts are left out). The first value of a name
// wins. False when the body is not well formed; the fields read before the fault are kept.
bool ParseMultipart(std::string_view body, std::string_view boundary, FieldMap& out);

// The form fields of a request body by its content type: URL-encoded or multipart; any other
// type gives no fields.
void ParseFormBody(std::string_view contentType, std::string_view body, FieldMap& out);

}  // namespace vostek::form
