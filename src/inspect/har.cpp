#include "inspect/har.hpp"

#include <boost/json/array.hpp>
#include <boost/json/string.hpp>
#include <chrono>
#include <cstdio>
#include <optional>

#include "core/app_name.hpp"
#include "inspect/content_decoding.hpp"
#include "util/form_reader.hpp"
#include "util/json.hpp"
#include "util/text.hpp"
#include "util/utf8.hpp"

namespace vostek::inspect {
namespace {

namespace bj = boost::json;

std::string VersionText(unsigned v) { return "HTTP/" + std::to_string(v / 10) + "." + std::to_string(v % 10); }

bj::object NameValue(std::string name, std::string value) {
  bj::object o;
  o.emplace("name", std::move(name));
  o.emplace("value", std::move(value));
  return o;
}

bj::array Headers(const HeaderMap& map) {
  bj::array a;
  for (const auto& [name, values] : map)
    for (const auto& v : values) a.emplace_back(NameValue(name, v));
  return a;
}

const std::string* First(const HeaderMap& map, const std::string& name) {
  auto it = map.find(name);
  return it == map.end() || it->second.empty() ? nullptr : &it->second.front();
}

// A query part decoded as a form field; kept as sent when it holds a broken escape.
std::string QueryText(std::string_view s) { return form::PercentDecode(s, true).value_or(std::string(s)); }

// "a=1; b=2" as sent in Cookie.
bj::array RequestCookies(const HeaderMap& headers) {
  bj::array a;
  auto it = headers.find("Cookie");
  if (it == headers.end()) return a;
  for (const auto& value : it->second) {
    for (const auto& part : text::Split(value, ";")) {
      std::string_view p = text::Trim(part);
      if (p.empty()) continue;
      std::size_t eq = p.find('=');
      if (eq == std::string_view::npos) a.emplace_back(NameValue(std::string(p), ""));
      else a.emplace_back(NameValue(std::string(text::Trim(p.substr(0, eq))), std::string(p.substr(eq + 1))));
    }
  }
  return a;
}

// Each Set-Cookie: its name and value, and the attributes HAR names.
bj::array ResponseCookies(const HeaderMap& headers) {
  bj::array a;
  auto it = headers.find("Set-Cookie");
  if (it == headers.end()) return a;
  for (const auto& value : it->second) {
    auto parts = text::Split(value, ";");
    if (parts.empty()) continue;
    std::string_view first = text::Trim(parts[0]);
    std::size_t eq = first.find('=');
    bj::object c = eq == std::string_view::npos
                       ? NameValue(std::string(first), "")
                       : NameValue(std::string(text::Trim(first.substr(0, eq))), std::string(first.substr(eq + 1)));
    for (std::size_t i = 1; i < parts.size(); ++i) {
      std::string_view attr = text::Trim(parts[i]);
      std::size_t aeq = attr.find('=');
      std::string key = text::ToLower(attr.substr(0, aeq));
      std::string val = aeq == std::string_view::npos ? "" : std::string(attr.substr(aeq + 1));
      if (key == "path") c["path"] = val;
      else if (key == "domain") c["domain"] = val;
      else if (key == "expires") c["expires"] = val;
      else if (key == "httponly") c["httpOnly"] = true;
      else if (key == "secure") c["secure"] = true;
    }
    a.emplace_back(std::move(c));
  }
  return a;
}

std::string CutNote(std::size_t kept, std::uint64_t whole) {
  return "cut at the capture limit (inspect_max_body_bytes): the first " + std::to_string(kept) + " of " +
         std::to_string(whole) + " bytes are kept";
}

// The body's text (and encoding) into a HAR content or postData object.
void PutBody(bj::object& o, const std::string& kept, std::uint64_t whole) {
  const bool cut = whole > kept.size();
  HarBody body = HarBodyOf(kept, cut);
  o.emplace("text", std::move(body.text));
  if (body.base64) o.emplace("encoding", "base64");
  if (cut) {
    o.emplace("comment", CutNote(kept.size(), whole));
    o.emplace("_truncated", true);
  }
}

}  // namespace

bool IsValidUtf8(std::string_view s) { return text::IsValidUtf8(s); }

HarBody HarBodyOf(const std::string& kept, bool cut) {
  std::string_view text = kept;
  if (cut) {
    // The cut may split the last character: its lead byte and up to two continuation bytes.
    std::size_t back = 0;
    while (back < 3 && back < text.size() && (static_cast<unsigned char>(text[text.size() - 1 - back]) & 0xC0) == 0x80)
      ++back;
    if (back < text.size() && static_cast<unsigned char>(text[text.size() - 1 - back]) >= 0xC0 &&
        !IsValidUtf8(text.substr(text.size() - 1 - back)))
      text.remove_suffix(back + 1);
  }
  if (IsValidUtf8(text)) return {std::string(text), false};
  return {text::Base64Encode(kept), true};
}

std::string HarTime(std::int64_t unixMs) {
  // The calendar in UTC from the standard library alone: gmtime_r is not in every C library.
  namespace chr = std::chrono;
  const chr::sys_time<chr::milliseconds> at{chr::milliseconds(unixMs)};
  const auto day = chr::floor<chr::days>(at);
  const chr::year_month_day date{day};
  const chr::hh_mm_ss<chr::milliseconds> time{at - day};
  char out[48];
  std::snprintf(out, sizeof out, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
                static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()),
                static_cast<int>(time.subseconds().count()));
  return out;
}

bj::array HarQueryString(std::string_view url) {
  bj::array a;
  std::size_t q = url.find('?');
  if (q == std::string_view::npos) return a;
  std::string_view query = url.substr(q + 1);
  query = query.substr(0, query.find('#'));
  for (const auto& part : text::Split(query, "&")) {
    if (part.empty()) continue;
    std::size_t eq = part.find('=');
    if (eq == std::string::npos) a.emplace_back(NameValue(QueryText(part), ""));
    else a.emplace_back(NameValue(QueryText(part.substr(0, eq)), QueryText(part.substr(eq + 1))));
  }
  return a;
}

bj::object HarEntry(const StoredExchange& exchange) {
  const RequestResponsePair& p = exchange.Pair;
  bj::object request;
  request.emplace("method", p.Method);
  request.emplace("url", p.URL);
  request.emplace("httpVersion", VersionText(p.RequestVersion));
  request.emplace("cookies", RequestCookies(p.RequestHeader));
  request.emplace("headers", Headers(p.RequestHeader));
  request.emplace("queryString", HarQueryString(p.URL));
  if (p.RequestBodyLength > 0) {
    bj::object post;
    const std::string* type = First(p.RequestHeader, "Content-Type");
    post.emplace("mimeType", type ? *type : std::string());
    PutBody(post, p.RequestBody, p.RequestBodyLength);
    request.emplace("postData", std::move(post));
  }
  request.emplace("headersSize", -1);
  request.emplace("bodySize", static_cast<std::int64_t>(p.RequestBodyLength));

  bj::object content;
  const std::string* type = First(p.ResponseHeader, "Content-Type");
  const std::string* coding = First(p.ResponseHeader, "Content-Encoding");
  // HAR gives the content as the page reads it: a whole compressed body is unpacked.
  std::optional<std::string> decoded;
  if (coding && !p.ResponseBodyCut()) decoded = DecodeContent(*coding, p.ResponseBody);
  if (decoded) {
    content.emplace("size", static_cast<std::int64_t>(decoded->size()));
    content.emplace("compression",
                    static_cast<std::int64_t>(decoded->size()) - static_cast<std::int64_t>(p.ResponseBody.size()));
    content.emplace("mimeType", type ? *type : std::string("x-unknown"));
    PutBody(content, *decoded, decoded->size());
  } else {
    content.emplace("size", static_cast<std::int64_t>(p.ResponseBodyLength));
    content.emplace("mimeType", type ? *type : std::string("x-unknown"));
    PutBody(content, p.ResponseBody, p.ResponseBodyLength);
    if (coding && !content.contains("comment"))
      content.emplace("comment", "kept as the site sent it (Content-Encoding: " + *coding + ")");
  }

  bj::object response;
  response.emplace("status", p.StatusCode);
  response.emplace("statusText", p.StatusText);
  response.emplace("httpVersion", VersionText(p.ResponseVersion));
  response.emplace("cookies", ResponseCookies(p.ResponseHeader));
  response.emplace("headers", Headers(p.ResponseHeader));
  response.emplace("content", std::move(content));
  const std::string* location = First(p.ResponseHeader, "Location");
  response.emplace("redirectURL", location ? *location : std::string());
  response.emplace("headersSize", -1);
  response.emplace("bodySize", static_cast<std::int64_t>(p.ResponseBodyLength));

  bj::object timings;
  timings.emplace("blocked", p.BlockedMs);
  timings.emplace("dns", -1);
  timings.emplace("connect", p.ConnectMs);
  timings.emplace("send", p.SendMs);
  timings.emplace("wait", p.WaitMs);
  timings.emplace("receive", p.ReceiveMs);
  timings.emplace("ssl", -1);
  std::int64_t total = p.SendMs + p.WaitMs + p.ReceiveMs;
  if (p.BlockedMs > 0) total += p.BlockedMs;
  if (p.ConnectMs > 0) total += p.ConnectMs;

  bj::object entry;
  entry.emplace("startedDateTime", HarTime(p.StartedUnixMs));
  entry.emplace("time", total);
  entry.emplace("request", std::move(request));
  entry.emplace("response", std::move(response));
  entry.emplace("cache", bj::object());
  entry.emplace("timings", std::move(timings));
  entry.emplace("comment", "port " + std::to_string(p.Port));
  entry.emplace("_id", exchange.Id);
  entry.emplace("_port", p.Port);
  return entry;
}

void AppendHarStart(std::string& out, const std::string& creatorVersion) {
  bj::object creator;
  creator.emplace("name", core::kAppName);
  creator.emplace("version", creatorVersion);
  // The entries come last, so that everything before them is written first.
  out += R"({"log":{"version":"1.2","creator":)";
  out += json::Encode(creator);
  out += R"(,"pages":[],"entries":[)";
}

void AppendHarEntry(std::string& out, const StoredExchange& exchange, bool first) {
  if (!first) out += ',';
  out += json::Encode(HarEntry(exchange));
}

void AppendHarEnd(std::string& out) { out += "]}}"; }

std::string HarLogText(const std::vector<StoredExchange>& exchanges, const std::string& creatorVersion) {
  std::string out;
  AppendHarStart(out, creatorVersion);
  for (std::size_t i = 0; i < exchanges.size(); ++i) AppendHarEntry(out, exchanges[i], i == 0);
  AppendHarEnd(out);
  return out;
}

}  // namespace vostek::inspect
