// The one JSON encoder of the program, and tolerant field readers.
//
// Written JSON follows the rules the data file, the use log and the API replies share: object
// keys in the order they were inserted (records build their objects in field order, maps in
// ascending key order), '<' '>' '&' and U+2028/U+2029 escaped, invalid UTF-8 replaced by U+FFFD.
#pragma once
#include <boost/json/value.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vostek::json {

namespace bj = boost::json;

// Compact form: no white space at all.
std::string Encode(const bj::value& v);
// Two-space indentation, "key": value, no final line break.
std::string EncodeIndented(const bj::value& v);
// Appends the indented form of a value that stands `depth` levels deep in an indented text.
void AppendIndented(std::string& out, const bj::value& v, int depth);
// Appends a number as Encode writes it: the shortest text that reads back as d (null when it
// is not finite).
void AppendNumber(std::string& out, double d);
// Appends one JSON string literal (with quotes) for the text.
void AppendQuoted(std::string& out, std::string_view text);

// Parses any valid JSON; nullopt for empty or invalid input.
std::optional<bj::value> Parse(std::string_view text);

// Field readers: copy the field into `out` only when it is present with the right type, so a
// wrong-typed field is skipped and the rest of the record is still read.
void Read(const bj::object& o, std::string_view key, std::string& out);
void Read(const bj::object& o, std::string_view key, std::int64_t& out);
void Read(const bj::object& o, std::string_view key, int& out);
void Read(const bj::object& o, std::string_view key, bool& out);
const bj::object* ObjectAt(const bj::object& o, std::string_view key);
const bj::array* ArrayAt(const bj::object& o, std::string_view key);

// Sets key only when text is not empty ("omitted when empty" fields).
void PutIfNotEmpty(bj::object& o, std::string_view key, const std::string& text);

}  // namespace vostek::json
