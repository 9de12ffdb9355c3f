#include "util/form_reader.hpp"

#include "util/text.hpp"

namespace vostek::form {
namespace {

// The value of one parameter of a header such as Content-Type or Content-Disposition
// (name=value or name="quoted value"), the name compared without regard to letter case.
std::optional<std::string> HeaderParam(std::string_view header, std::string_view name) {
  const std::string wanted = text::ToLower(name);
  size_t i = header.find(';');
  while (i != std::string_view::npos && i < header.size()) {
    ++i;  // past ';'
    size_t eq = header.find('=', i);
    if (eq == std::string_view::npos) return std::nullopt;
    std::string key = text::ToLower(text::Trim(header.substr(i, eq - i)));
    size_t j = eq + 1;
    while (j < header.size() && (header[j] == ' ' || header[j] == '\t')) ++j;
    std::string value;
    if (j < header.size() && header[j] == '"') {
      for (++j; j < header.size() && header[j] != '"'; ++j) {
        if (header[j] == '\\' && j + 1 < header.size()) ++j;
        value.push_back(header[j]);
      }
      if (j >= header.size()) return std::nullopt;  // unclosed quote
      ++j;
      i = header.find(';', j);
    } else {
      size_t semi = header.find(';', j);
      value =
          std::string(text::Trim(header.substr(j, semi == std::string_view::npos ? std::string_view::npos : semi - j)));
      i = semi;
    }
    if (key == wanted) return value;
  }
  return std::nullopt;
}

std::string_view MediaType(std::string_view contentType) {
  return text::Trim(contentType.substr(0, contentType.find(';')));
}

}  // namespace

std::optional<std::string> PercentDecode(std::string_view text, bool plusAsSpace) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      if (i + 2 >= text.size()) return std::nullopt;
      int hi = text::HexValue(text[i + 1]);
      int lo = text::HexValue(text[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else if (c == '+' && plusAsSpace) {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

void ParseUrlEncoded(std::string_view text, FieldMap& out) {
  for (const std::string& pair : text::Split(text, "&")) {
    if (pair.empty()) continue;
    size_t eq = pair.find('=');
    std::string_view rawName = std::string_view(pair).substr(0, eq);
    std::string_view rawValue = eq == std::string::npos ? std::string_view() : std::string_view(pair).substr(eq + 1);
    if (rawName.find(';') != std::string_view::npos) continue;
    auto name = PercentDecode(rawName, true);
    auto value = PercentDecode(rawValue, true);
    if (!name || !value) continue;
    out.emplace(std::move(*name), std::move(*value));  // emplace keeps the first value
  }
}

std::string MultipartBoundary(std::string_view contentType) {
  if (text::ToLower(MediaType(contentType)) != "multipart/form-data") return {};
  auto b = HeaderParam(contentType, "boundary");
  if (!b || b->empty() || b->size() > 200) return {};
  return *b;
}

bool ParseMultipart(std::string_view body, std::string_view boundary, FieldMap& out) {
  if (boundary.empty()) return false;
  const std::string dash = "--" + std::string(boundary);
  const std::string delimiter = "\r\n" + dash;
  // The first delimiter may stand at the very start or after a preamble.
  size_t pos;
  if (text::StartsWith(body, dash)) {
    pos = dash.size();
  } else {
    size_t d = body.find(delimiter);
    if (d == std::string_view::npos) return false;
    pos = d + delimiter.size();
  }
  for (;;) {
    // After a delimiter: "--" ends the body, otherwise a line break starts a part.
    if (body.substr(pos, 2) == "--") return true;
    size_t lineEnd = body.find("\r\n", pos);
    if (lineEnd == std::string_view::npos) return false;
    if (!text::Trim(body.substr(pos, lineEnd - pos), " \t").empty()) return false;
    size_t headersStart = lineEnd + 2;
    size_t headersEnd = body.find("\r\n\r\n", headersStart);
    size_t contentStart;
    std::string_view headers;
    if (body.substr(headersStart, 2) == "\r\n") {  // a part without headers
      headers = {};
      contentStart = headersStart + 2;
    } else {
      if (headersEnd == std::string_view::npos) return false;
      headers = body.substr(headersStart, headersEnd - headersStart);
      contentStart = headersEnd + 4;
    }
    size_t next = body.find(delimiter, contentStart);
    if (next == std::string_view::npos) return false;
    std::string_view content = body.substr(contentStart, next - contentStart);

    std::optional<std::string> name, filename;
    for (const std::string& line : text::Split(headers, "\r\n")) {
      size_t colon = line.find(':');
      if (colon == std::string::npos) continue;
      if (text::ToLower(text::Trim(std::string_view(line).substr(0, colon))) != "content-disposition") continue;
      std::string_view value = text::Trim(std::string_view(line).substr(colon + 1));
      if (text::ToLower(MediaType(value)) != "form-data") continue;
      name = HeaderParam(value, "name");
      filename = HeaderParam(value, "filename");
    }
    if (name && !name->empty() && !filename) out.emplace(*name, std::string(content));
    pos = next + delimiter.size();
  }
}

void ParseFormBody(std::string_view contentType, std::string_view body, FieldMap& out) {
  std::string media = text::ToLower(MediaType(contentType));
  if (media == "application/x-www-form-urlencoded") {
    ParseUrlEncoded(body, out);
  } else if (media == "multipart/form-data") {
    ParseMultipart(body, MultipartBoundary(contentType), out);
  }
}

}  // namespace vostek::form
