#include "api/port_settings.hpp"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <re2/re2.h>

#include "api/request_fields.hpp"
#include "util/form_reader.hpp"
#include "config/port_store.hpp"
#include "util/text.hpp"

namespace vostek::api {
namespace bj = boost::json;
namespace {

Response PortEmptyReply() { return JsonReturn(-1, "Port Empty"); }

std::string Field(const Request& req, const char* name) { return std::string(text::Trim(req.Form(name))); }

// A stored comma-separated list as the interface reads it: commas at both ends removed, split at
// every comma, empty pieces kept, nothing trimmed.
bj::array ListOf(const std::string& stored) {
  std::string_view rest = text::Trim(stored, ",");
  bj::array out;
  if (rest.empty()) return out;
  for (const auto& piece : text::Split(rest, ",")) out.emplace_back(piece);
  return out;
}

// A rule pattern compiles with the syntax the engine matches it with.
bool PatternCompiles(const std::string& pattern) {
  RE2::Options options;
  options.set_log_errors(false);
  RE2 re(pattern, options);
  return re.ok();
}

std::string QueryUnescapeOrEmpty(const std::string& text) {
  return form::PercentDecode(text, true).value_or(std::string());
}

}  // namespace

bool ParseBool(std::string_view t) {
  return t == "1" || t == "t" || t == "T" || t == "TRUE" || t == "true" || t == "True";
}

std::string Base64DecodePrefix(std::string_view text) {
  std::string out;
  for (size_t i = 0; i + 4 <= text.size(); i += 4) {
    std::string bytes;
    if (!text::Base64Decode(text.substr(i, 4), bytes)) break;
    out += bytes;
    if (text[i + 3] == '=') break;  // padding ends the text
  }
  return out;
}

Response GetRules(const Request& req) {
  if (PortEmpty(req)) return PortEmptyReply();
  std::int64_t port = PortOf(req);
  config::ProxyLists record;
  std::string testUrl;
  config::Ports().Read([&](const config::PortState& state) {
    if (auto it = state.records.find(port); it != state.records.end()) record = it->second;
    testUrl = state.document.Default.TestUrl;
  });
  bj::object data;
  if (record.Rules.empty()) {
    data["bandwidth"] = bj::object{};
  } else {
    for (auto [action, rule] : record.Rules) {
      rule.Value = Base64DecodePrefix(rule.Value);
      rule.Regular = Base64DecodePrefix(rule.Regular);
      data[action] = config::ToJson(rule);
    }
  }
  data["test_url"] = testUrl;
  return JsonReturn(0, "OK", std::move(data));
}

Response SetRules(const Request& req) {
  if (PortEmpty(req)) return PortEmptyReply();
  std::int64_t port = PortOf(req);
  config::RulesConfig rule;
  rule.Action = req.Form("action");
  rule.ActionType = req.Form("action_type");
  rule.TriggerType = req.Form("trigger_type");
  const std::string value = req.Form("value");
  rule.Value = value.empty() ? std::string() : text::Base64Encode(value);
  rule.Regular = PatternCompiles(value) ? rule.Value : std::string();
  const bool found = config::Ports().Change([&](config::PortState& state) {
    auto it = state.records.find(port);
    if (it == state.records.end()) return false;
    it->second.Rules = {{rule.Action, rule}};
    return true;
  });
  if (!found) return JsonReturn(-1, kNoSuchPort);
  return JsonReturn(0, "OK");
}

Response GetSetting(const Request& req) {
  if (PortEmpty(req)) return PortEmptyReply();
  std::int64_t port = PortOf(req);
  config::ProxyLists record = config::Ports().Find(port).value_or(config::ProxyLists{});
  const config::BlackWhite& bw = record.BlackWhite;
  bj::object data;
  data["port"] = port;
  data["name"] = record.Name;
  data["host"] = record.Host;
  data["ip_enable"] = bw.IpEnable;
  data["domain_enable"] = bw.DomainEnable;
  data["ip_mode"] = bw.IpEnable ? bw.IpMode : 1;
  data["domain_mode"] = bw.DomainEnable ? bw.DomainMode : 1;
  data["ip_white"] = ListOf(bw.IpWhite);
  data["ip_black"] = ListOf(bw.IpBlack);
  data["domain_white"] = ListOf(bw.DomainWhite);
  data["domain_black"] = ListOf(bw.DomainBlack);
  return JsonReturn(0, "OK", std::move(data));
}

Response SetSetting(const Request& req) {
  if (PortEmpty(req)) return PortEmptyReply();
  std::int64_t port = PortOf(req);
  const std::string notUtf8 = RefusalOfNonUtf8(req, {{"name", "name"},
                                                     {"ip_whites", "client address whitelist"},
                                                     {"ip_blacks", "client address blacklist"},
                                                     {"domains_whites", "destination whitelist"},
                                                     {"domains_blacks", "destination blacklist"}});
  if (!notUtf8.empty()) return JsonReturn(-1, notUtf8);
  std::string name = Field(req, "name");
  config::BlackWhite bw;
  bw.IpEnable = ParseBool(Field(req, "ip_enable"));
  bw.DomainEnable = ParseBool(Field(req, "domain_enable"));
  bw.IpMode = text::IntOrZero(Field(req, "ip_mode"));
  bw.DomainMode = text::IntOrZero(Field(req, "domain_mode"));
  bw.IpWhite = Field(req, "ip_whites");
  bw.IpBlack = Field(req, "ip_blacks");
  bw.DomainWhite = Field(req, "domains_whites");
  bw.DomainBlack = Field(req, "domains_blacks");
  const bool found = config::Ports().Change([&](config::PortState& state) {
    auto it = state.records.find(port);
    if (it == state.records.end()) return false;
    it->second.Name = name;
    it->second.BlackWhite = bw;
    return true;
  });
  if (!found) return JsonReturn(-1, "ERROR");
  return JsonReturn(0, "OK");
}

Response GetChromeInfo(const Request& req) {
  if (PortEmpty(req)) return PortEmptyReply();
  std::int64_t port = PortOf(req);
  bool chrome = req.Form("browser") == "chrome";
  config::BrowserSetting setting = config::Ports().Read([&](const config::PortState& state) {
    const auto& map = chrome ? state.chrome : state.edge;
    auto it = map.find(port);
    return it != map.end() ? it->second : config::BrowserSetting{};
  });
  return JsonReturn(0, "OK", config::ToJson(setting));
}

Response SetChromeInfo(const Request& req) {
  config::BrowserSetting s;
  s.Port = text::IntOrZero(Field(req, "port"));
  s.Browser = Field(req, "browser");
  s.BrowserAddress = QueryUnescapeOrEmpty(Field(req, "browser_address"));
  s.BrowserCacheAddress = QueryUnescapeOrEmpty(Field(req, "browser_cache_address"));
  s.Incognito = text::IntOrZero(Field(req, "incognito"));
  s.CloseOther = text::IntOrZero(Field(req, "close_other"));
  s.Header = Field(req, "header");
  s.Language = Field(req, "language");
  s.Mode = Field(req, "mode");
  bool chrome = s.Browser == "chrome";
  const bool found = config::Ports().Change([&](config::PortState& state) {
    auto it = state.records.find(s.Port);
    if (it == state.records.end()) return false;
    (chrome ? state.chrome : state.edge)[s.Port] = s;
    (chrome ? it->second.ChromeSetting : it->second.EdgeSetting) = 1;
    return true;
  });
  if (!found) return JsonReturn(-1, kNoSuchPort);
  return JsonReturn(0, "OK");
}

}  // namespace vostek::api
