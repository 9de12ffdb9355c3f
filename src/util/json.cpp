#include "util/json.hpp"

#include <boost/json/parse.hpp>
#include <charconv>
#include <cmath>

#include "util/utf8.hpp"

namespace vostek::json {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void AppendUnicodeEscape(std::string& out, unsigned cp) {
  out += "\\u";
  out += kHex[(cp >> 12) & 0xF];
  out += kHex[(cp >> 8) & 0xF];
  out += kHex[(cp >> 4) & 0xF];
  out += kHex[cp & 0xF];
}

}  // namespace

void AppendNumber(std::string& out, double d) {
  if (!std::isfinite(d)) {
    out += "null";
    return;
  }
  char buf[64];
  double a = std::fabs(d);
  std::to_chars_result r;
  if (a != 0 && (a < 1e-6 || a >= 1e21)) r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  else r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
  out.append(buf, r.ptr);
}

namespace {

void AppendValue(std::string& out, const bj::value& v, int indent, int depth);

void Newline(std::string& out, int indent, int depth) {
  out += '\n';
  out.append(static_cast<size_t>(indent * depth), ' ');
}

void AppendValue(std::string& out, const bj::value& v, int indent, int depth) {
  switch (v.kind()) {
    case bj::kind::null: out += "null"; break;
    case bj::kind::bool_: out += v.get_bool() ? "true" : "false"; break;
    case bj::kind::int64: out += std::to_string(v.get_int64()); break;
    case bj::kind::uint64: out += std::to_string(v.get_uint64()); break;
    case bj::kind::double_: AppendNumber(out, v.get_double()); break;
    case bj::kind::string: AppendQuoted(out, v.get_string()); break;
    case bj::kind::array: {
      const auto& a = v.get_array();
      if (a.empty()) {
        out += "[]";
        break;
      }
      out += '[';
      bool first = true;
      for (const auto& e : a) {
        if (!first) out += ',';
        first = false;
        if (indent) Newline(out, indent, depth + 1);
        AppendValue(out, e, indent, depth + 1);
      }
      if (indent) Newline(out, indent, depth);
      out += ']';
      break;
    }
    case bj::kind::object: {
      const auto& o = v.get_object();
      if (o.empty()) {
        out += "{}";
        break;
      }
      out += '{';
      bool first = true;
      for (const auto& kv : o) {
        if (!first) out += ',';
        first = false;
        if (indent) Newline(out, indent, depth + 1);
        AppendQuoted(out, kv.key());
        out += indent ? ": " : ":";
        AppendValue(out, kv.value(), indent, depth + 1);
      }
      if (indent) Newline(out, indent, depth);
      out += '}';
      break;
    }
  }
}

// Printable ASCII that is written as it stands.
constexpr bool Plain(unsigned char c) {
  return c >= 0x20 && c < 0x80 && c != '"' && c != '\\' && c != '<' && c != '>' && c != '&';
}

}  // namespace

void AppendQuoted(std::string& out, std::string_view s) {
  out += '"';
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (Plain(c)) {
      // A run of plain bytes is copied at once: most texts are nothing else.
      size_t end = i + 1;
      while (end < s.size() && Plain(static_cast<unsigned char>(s[end]))) ++end;
      out.append(s.data() + i, end - i);
      i = end;
      continue;
    }
    if (c < 0x80) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: AppendUnicodeEscape(out, c);
      }
      ++i;
      continue;
    }
    unsigned cp = 0;
    size_t n = text::Utf8SequenceLength(s, i, cp);
    if (n == 0) {
      out += "\\ufffd";
      ++i;
      continue;
    }
    if (cp == 0x2028 || cp == 0x2029) AppendUnicodeEscape(out, cp);
    else out.append(s.substr(i, n));
    i += n;
  }
  out += '"';
}

std::string Encode(const bj::value& v) {
  std::string out;
  AppendValue(out, v, 0, 0);
  return out;
}

std::string EncodeIndented(const bj::value& v) {
  std::string out;
  AppendValue(out, v, 2, 0);
  return out;
}

void AppendIndented(std::string& out, const bj::value& v, int depth) { AppendValue(out, v, 2, depth); }

std::optional<bj::value> Parse(std::string_view text) {
  boost::system::error_code ec;
  bj::value v = bj::parse(text, ec);
  if (ec) return std::nullopt;
  return v;
}

void Read(const bj::object& o, std::string_view key, std::string& out) {
  auto it = o.find(key);
  if (it != o.end() && it->value().is_string()) out = std::string(it->value().get_string());
}

void Read(const bj::object& o, std::string_view key, std::int64_t& out) {
  auto it = o.find(key);
  if (it == o.end()) return;
  const auto& v = it->value();
  if (v.is_int64()) out = v.get_int64();
  else if (v.is_uint64() && v.get_uint64() <= static_cast<std::uint64_t>(INT64_MAX))
    out = static_cast<std::int64_t>(v.get_uint64());
  else if (v.is_double()) {
    // An integer field holds only whole numbers; 1e3 is one, 1.5 is not.
    double d = v.get_double();
    if (std::trunc(d) == d && std::fabs(d) < 9.2e18) out = static_cast<std::int64_t>(d);
  }
}

void Read(const bj::object& o, std::string_view key, int& out) {
  std::int64_t wide = out;
  Read(o, key, wide);
  if (wide >= INT32_MIN && wide <= INT32_MAX) out = static_cast<int>(wide);
}

void Read(const bj::object& o, std::string_view key, bool& out) {
  auto it = o.find(key);
  if (it != o.end() && it->value().is_bool()) out = it->value().get_bool();
}

const bj::object* ObjectAt(const bj::object& o, std::string_view key) {
  auto it = o.find(key);
  return it != o.end() && it->value().is_object() ? &it->value().get_object() : nullptr;
}

const bj::array* ArrayAt(const bj::object& o, std::string_view key) {
  auto it = o.find(key);
  return it != o.end() && it->value().is_array() ? &it->value().get_array() : nullptr;
}

void PutIfNotEmpty(bj::object& o, std::string_view key, const std::string& text) {
  if (!text.empty()) o[key] = text;
}

}  // namespace vostek::json
