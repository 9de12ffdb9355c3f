#include "engine/http_request.hpp"

#include "engine/host_form.hpp"
#include "util/text.hpp"

namespace vostek::engine {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Quoted(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u == 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", u);
      out += buf;
    } else out += c;
  }
  return out + "\"";
}

// Characters a host may hold besides letters, digits and non-ASCII bytes.
bool HostChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("-_.~!$&'()*+,;=:[]<>\"").find(c) != std::string_view::npos;
}

bool ValidOptionalPort(std::string_view p) {
  if (p.empty()) return true;
  if (p[0] != ':') return false;
  for (char c : p.substr(1))
    if (c < '0' || c > '9') return false;
  return true;
}

// Checks the percent escapes of a URL part.
Error CheckEscapes(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') continue;
    if (i + 2 >= s.size() || Hex(s[i + 1]) < 0 || Hex(s[i + 2]) < 0)
      return "invalid URL escape " + Quoted(s.substr(i, std::min<size_t>(3, s.size() - i)));
    i += 2;
  }
  return Error{};
}

std::string Unescape(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      out += static_cast<char>(Hex(s[i + 1]) * 16 + Hex(s[i + 2]));
      i += 2;
    } else out += s[i];
  }
  return out;
}

Error ParseHost(std::string_view host, std::string& out) {
  if (!host.empty() && host[0] == '[') {
    size_t close = host.rfind(']');
    if (close == std::string_view::npos) return "missing ']' in host";
    if (!ValidOptionalPort(host.substr(close + 1)))
      return "invalid port " + Quoted(host.substr(close + 1)) + " after host";
  } else if (size_t colon = host.rfind(':'); colon != std::string_view::npos) {
    if (!ValidOptionalPort(host.substr(colon))) return "invalid port " + Quoted(host.substr(colon)) + " after host";
  }
  if (Error e = CheckEscapes(host)) return e;
  for (char c : host)
    if (static_cast<unsigned char>(c) < 0x80 && c != '%' && !HostChar(c))
      return "invalid character " + Quoted(std::string_view(&c, 1)) + " in host name";
  out = Unescape(host);
  return Error{};
}

}  // namespace

Error ParseURLHost(std::string_view url, std::string& host) {
  host.clear();
  auto fail = [&url](const std::string& why) { return "parse " + Quoted(url) + ": " + why; };
  for (char c : url)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return fail("net/url: invalid control character in URL");
  std::string_view rest = url.substr(0, url.find('#'));
  // Scheme: a letter, then letters, digits, "+", "-" or ".", then ":".
  std::string_view scheme;
  for (size_t i = 0; i < rest.size(); ++i) {
    char c = rest[i];
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    if (letter) continue;
    if (other && i > 0) continue;
    if (c == ':') {
      if (i == 0) return fail("missing protocol scheme");
      scheme = rest.substr(0, i);
      rest = rest.substr(i + 1);
    }
    break;
  }
  if (size_t q = rest.find('?'); q != std::string_view::npos) rest = rest.substr(0, q);
  if (!scheme.empty() && (rest.empty() || rest[0] != '/')) return Error{};  // opaque: no host
  if (scheme.empty()) {
    std::string_view segment = rest.substr(0, rest.find('/'));
    if (!rest.empty() && rest[0] != '/' && segment.find(':') != std::string_view::npos)
      return fail("first path segment in URL cannot contain colon");
  }
  std::string_view path = rest;
  if (!scheme.empty() && text::StartsWith(rest, "//")) {
    std::string_view authority = rest.substr(2);
    size_t slash = authority.find('/');
    path = slash == std::string_view::npos ? std::string_view() : authority.substr(slash);
    authority = authority.substr(0, slash);
    size_t at = authority.rfind('@');
    std::string_view hostPart = at == std::string_view::npos ? authority : authority.substr(at + 1);
    if (at != std::string_view::npos) {
      for (char c : authority.substr(0, at))
        if (static_cast<unsigned char>(c) < 0x80 && !HostChar(c) && c != '%' && c != '@')
          return fail("net/url: invalid userinfo");
    }
    std::string parsed;
    if (Error e = ParseHost(hostPart, parsed)) return fail(e.Message());
    if (Error e = CheckEscapes(path)) return fail(e.Message());
    host = std::move(parsed);
    return Error{};
  }
  if (Error e = CheckEscapes(path)) return fail(e.Message());
  return Error{};
}

std::string ProxyRequest::Header(std::string_view name) const {
  std::string wanted = text::ToUpper(name);
  for (const auto& piece : text::Split(head, "\r\n")) {
    std::string_view line = text::Trim(piece, "\r\n ");
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    if (text::ToUpper(text::Trim(line.substr(0, colon), " ")) == wanted)
      return std::string(text::Trim(line.substr(colon + 1), " "));
  }
  return {};
}

std::string ProxyRequest::AbsoluteUrl() const {
  if (text::StartsWith(target, "/")) {
    std::string host = Header("host");
    if (host.empty()) return {};
    return "http://" + host + target;
  }
  return target;
}

void ProxyRequest::AddDefaultPort() {
  const char* port = method == "CONNECT" ? "443" : "80";
  bool bracketed = text::StartsWith(hostPort, "[");
  if ((!bracketed && hostPort.find(':') == std::string::npos) || (bracketed && text::EndsWith(hostPort, "]")))
    hostPort += std::string(":") + port;
}

Error ProxyRequest::TakeUrlTarget() {
  url = AbsoluteUrl();
  std::string host;
  if (Error e = ParseURLHost(url, host)) return e;
  if (Error e = UpstreamAddress(host, authority)) return e;
  hostPort = authority;
  AddDefaultPort();
  return Error{};
}

Error ProxyRequest::TakeConnectTarget() {
  if (Error e = UpstreamAddress(target, hostPort)) return e;
  AddDefaultPort();
  return Error{};
}

DecodeResult DecodeProxyRequest(std::string head, ProxyRequest& req) {
  req = ProxyRequest{};
  req.head = std::move(head);
  const std::string& buf = req.head;
  size_t lf = buf.find('\n');
  if (lf == std::string::npos) {
    std::string prefix = buf.size() > 50 ? buf.substr(0, 50) : buf.substr(0, buf.empty() ? 0 : buf.size() - 1);
    return {"http decoder data line err:" + prefix, true};
  }
  std::string_view line(buf.data(), lf);
  std::string words[2];
  size_t i = 0;
  for (auto& w : words) {
    while (i < line.size() && IsSpace(line[i])) ++i;
    size_t b = i;
    while (i < line.size() && !IsSpace(line[i])) ++i;
    w = std::string(line.substr(b, i - b));
  }
  if (words[0].empty() || words[1].empty()) return {Error{}, true};
  req.method = text::ToUpper(words[0]);
  req.target = words[1];
  return {req.method == "CONNECT" ? req.TakeConnectTarget() : req.TakeUrlTarget(), false};
}

}  // namespace vostek::engine
