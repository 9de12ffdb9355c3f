#include "config/models.hpp"

#include <algorithm>

#include "platform/protect.hpp"
#include "util/json.hpp"

namespace vostek::config {

using json::PutIfNotEmpty;
using json::Read;

namespace {

// A sealed secret is written back in the form it was read in, never protected again as if it
// were plain text, and never shown as the plain value.
std::string Stored(const std::string& secret, const std::string& sealed, Secrets s) {
  if (!sealed.empty() && secret.empty()) return s == Secrets::Plain ? std::string() : sealed;
  return s == Secrets::Protected ? platform::Protect(secret) : secret;
}

// Reads a stored secret into its plain value, or into the sealed text when it does not open.
void Loaded(const std::string& value, Secrets s, std::string& plain, std::string& sealed) {
  plain.clear();
  sealed.clear();
  if (s != Secrets::Protected) {
    plain = value;
    return;
  }
  platform::StoredSecret read = platform::OpenSecret(value);
  if (read.state == platform::SecretState::Sealed) sealed = value;
  else plain = std::move(read.plain);
}

}  // namespace

bj::value ToJson(const BlackWhite& v) {
  bj::object o;
  o["ip_enable"] = v.IpEnable;
  o["domain_enable"] = v.DomainEnable;
  o["ip_mode"] = v.IpMode;
  o["domain_mode"] = v.DomainMode;
  o["ip_white"] = v.IpWhite;
  o["ip_black"] = v.IpBlack;
  o["domain_white"] = v.DomainWhite;
  o["domain_black"] = v.DomainBlack;
  return o;
}

bj::value ToJson(const RulesConfig& v) {
  bj::object o;
  PutIfNotEmpty(o, "action", v.Action);
  PutIfNotEmpty(o, "action_type", v.ActionType);
  PutIfNotEmpty(o, "trigger_type", v.TriggerType);
  PutIfNotEmpty(o, "value", v.Value);
  PutIfNotEmpty(o, "regular", v.Regular);
  return o;
}

bj::value ToJson(const std::map<std::string, RulesConfig>& rules) {
  if (rules.empty()) return nullptr;
  bj::object o;
  for (const auto& [action, rule] : rules) o[action] = ToJson(rule);  // std::map: ascending bytes
  return o;
}

bj::value ToJson(const ProxyLists& v, Secrets secrets) {
  bj::object o;
  o["port"] = v.Port;
  o["http_port"] = v.HttpPort;
  o["host"] = v.Host;
  o["name"] = v.Name;
  o["user"] = v.User;
  o["username"] = v.Username;
  o["password"] = Stored(v.Password, v.SealedPassword, secrets);
  PutIfNotEmpty(o, "country", v.Country);
  PutIfNotEmpty(o, "city", v.City);
  PutIfNotEmpty(o, "sessid", v.Sessid);
  PutIfNotEmpty(o, "sess_time", v.SessTime);
  o["server"] = v.Server;
  o["status"] = v.Status;
  o["connect_num"] = v.ConnectNum;
  o["connect_success"] = v.ConnectSuccess;
  o["connect_flows"] = v.ConnectFlows;
  o["black_white"] = ToJson(v.BlackWhite);
  PutIfNotEmpty(o, "ext_proxies", v.ExtProxies);
  o["rules"] = ToJson(v.Rules);
  o["test_url"] = v.TestUrl;
  o["port_status"] = v.PortStatus;
  o["chrome_open_status"] = v.ChromeOpenStatus;
  o["edge_open_status"] = v.EdgeOpenStatus;
  o["chrome_setting"] = v.ChromeSetting;
  o["edge_setting"] = v.EdgeSetting;
  if (v.SessionRefreshMinutes != 0) o["session_refresh_minutes"] = v.SessionRefreshMinutes;
  return o;
}

bj::value ToJson(const BrowserSetting& v) {
  bj::object o;
  o["port"] = v.Port;
  o["browser"] = v.Browser;
  o["browser_address"] = v.BrowserAddress;
  o["browser_cache_address"] = v.BrowserCacheAddress;
  o["incognito"] = v.Incognito;
  o["close_other"] = v.CloseOther;
  o["header"] = v.Header;
  o["language"] = v.Language;
  o["mode"] = v.Mode;
  return o;
}

bj::value ToJson(const std::vector<BrowserSetting>& list) {
  if (list.empty()) return nullptr;
  bj::array a;
  for (const auto& s : list) a.push_back(ToJson(s));
  return a;
}

bj::value ToJson(const BrowserType& v) {
  bj::object o;
  o["chrome"] = ToJson(v.Chrome);
  o["edge"] = ToJson(v.Edge);
  return o;
}

bj::value ToJson(const ColumnModel& v) {
  bj::object o;
  o["id"] = v.Id;
  o["name"] = v.Name;
  o["name_en"] = v.NameEn;
  o["name_zh-tw"] = v.NameZhTw;
  o["name_fr"] = v.NameFr;
  o["name_vi"] = v.NameVi;
  o["name_es"] = v.NameEs;
  o["code"] = v.Code;
  o["show"] = v.Show;
  return o;
}

bj::value ToJson(const DefaultConfiguration& v, Secrets secrets) {
  bj::object o;
  o["version"] = v.Version;
  o["account_id"] = v.AccountId;
  o["test_url"] = v.TestUrl;
  o["session"] = Stored(v.Session, v.SealedSession, secrets);
  bj::object w;
  w["whitelists"] = v.Whites.Whitelists;
  w["proxy_whitelists"] = v.Whites.ProxyWhitelists;
  o["whites"] = std::move(w);
  return o;
}

bj::value ToJson(const ProxyConfiguration& v, Secrets secrets) {
  bj::object o;
  o["default"] = ToJson(v.Default, secrets);
  if (!v.Columns) {
    o["columns"] = nullptr;
  } else {
    // Map keys are written as decimal text in ascending byte order ("10" before "9").
    std::vector<std::pair<std::string, const ColumnModel*>> keyed;
    for (const auto& [id, c] : *v.Columns) keyed.emplace_back(std::to_string(id), &c);
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    bj::object cols;
    for (const auto& [key, c] : keyed) cols[key] = ToJson(*c);
    o["columns"] = std::move(cols);
  }
  if (v.ProxyLists.empty()) {
    if (v.ProxyListsKnown) o["proxy_lists"] = bj::array();
    else o["proxy_lists"] = nullptr;
  } else {
    bj::array a;
    for (const auto& p : v.ProxyLists) a.push_back(ToJson(p, secrets));
    o["proxy_lists"] = std::move(a);
  }
  o["browser_type"] = ToJson(v.BrowserType);
  return o;
}

void FromJson(const bj::value& j, BlackWhite& v) {
  if (!j.is_object()) return;
  const auto& o = j.get_object();
  Read(o, "ip_enable", v.IpEnable);
  Read(o, "domain_enable", v.DomainEnable);
  Read(o, "ip_mode", v.IpMode);
  Read(o, "domain_mode", v.DomainMode);
  Read(o, "ip_white", v.IpWhite);
  Read(o, "ip_black", v.IpBlack);
  Read(o, "domain_white", v.DomainWhite);
  Read(o, "domain_black", v.DomainBlack);
}

void FromJson(const bj::value& j, RulesConfig& v) {
  if (!j.is_object()) return;
  const auto& o = j.get_object();
  Read(o, "action", v.Action);
  Read(o, "action_type", v.ActionType);
  Read(o, "trigger_type", v.TriggerType);
  Read(o, "value", v.Value);
  Read(o, "regular", v.Regular);
}

void FromJson(const bj::value& j, ProxyLists& v, Secrets secrets) {
  if (!j.is_object()) return;
  const auto& o = j.get_object();
  Read(o, "port", v.Port);
  Read(o, "http_port", v.HttpPort);
  Read(o, "host", v.Host);
  Read(o, "name", v.Name);
  Read(o, "user", v.User);
  Read(o, "username", v.Username);
  std::string password;
  Read(o, "password", password);
  if (!password.empty()) Loaded(password, secrets, v.Password, v.SealedPassword);
  Read(o, "country", v.Country);
  Read(o, "city", v.City);
  Read(o, "sessid", v.Sessid);
  Read(o, "sess_time", v.SessTime);
  Read(o, "server", v.Server);
  Read(o, "status", v.Status);
  Read(o, "connect_num", v.ConnectNum);
  Read(o, "connect_success", v.ConnectSuccess);
  Read(o, "connect_flows", v.ConnectFlows);
  if (auto it = o.find("black_white"); it != o.end()) FromJson(it->value(), v.BlackWhite);
  if (const auto* rules = json::ObjectAt(o, "rules")) {
    for (const auto& kv : *rules) {
      RulesConfig r;
      FromJson(kv.value(), r);
      v.Rules[std::string(kv.key())] = r;
    }
  }
  Read(o, "ext_proxies", v.ExtProxies);
  Read(o, "test_url", v.TestUrl);
  Read(o, "port_status", v.PortStatus);
  Read(o, "chrome_open_status", v.ChromeOpenStatus);
  Read(o, "edge_open_status", v.EdgeOpenStatus);
  Read(o, "chrome_setting", v.ChromeSetting);
  Read(o, "edge_setting", v.EdgeSetting);
  Read(o, "session_refresh_minutes", v.SessionRefreshMinutes);
}

void FromJson(const bj::value& j, BrowserSetting& v) {
  if (!j.is_object()) return;
  const auto& o = j.get_object();
  Read(o, "port", v.Port);
  Read(o, "browser", v.Browser);
  Read(o, "browser_address", v.BrowserAddress);
  Read(o, "browser_cache_address", v.BrowserCacheAddress);
  Read(o, "incognito", v.Incognito);
  Read(o, "close_other", v.CloseOther);
  Read(o, "header", v.Header);
  Read(o, "language", v.Language);
  Read(o, "mode", v.Mode);
}

void FromJson(const bj::value& j, ColumnModel& v) {
  if (!j.is_object()) return;
  const auto& o = j.get_object();
  Read(o, "id", v.Id);
  Read(o, "name", v.Name);
  Read(o, "name_en", v.NameEn);
  Read(o, "name_zh-tw", v.NameZhTw);
  Read(o, "name_fr", v.NameFr);
  Read(o, "name_vi", v.NameVi);
  Read(o, "name_es", v.NameEs);
  Read(o, "code", v.Code);
  Read(o, "show", v.Show);
}

namespace {
std::vector<BrowserSetting> ReadSettings(const bj::object& o, std::string_view key) {
  std::vector<BrowserSetting> list;
  if (const auto* a = json::ArrayAt(o, key)) {
    for (const auto& e : *a) {
      if (!e.is_object()) continue;
      BrowserSetting s;
      FromJson(e, s);
      list.push_back(std::move(s));
    }
  }
  return list;
}
}  // namespace

std::size_t SealedSecretCount(const ProxyConfiguration& doc) {
  std::size_t n = doc.Default.SealedSession.empty() ? 0 : 1;
  for (const auto& p : doc.ProxyLists) n += p.SealedPassword.empty() ? 0 : 1;
  return n;
}

void FromJson(const bj::value& j, ProxyConfiguration& v, Secrets secrets) {
  if (!j.is_object()) return;
  const auto& o = j.get_object();
  if (const auto* d = json::ObjectAt(o, "default")) {
    Read(*d, "version", v.Default.Version);
    Read(*d, "account_id", v.Default.AccountId);
    Read(*d, "test_url", v.Default.TestUrl);
    std::string session;
    Read(*d, "session", session);
    if (!session.empty()) Loaded(session, secrets, v.Default.Session, v.Default.SealedSession);
    if (const auto* w = json::ObjectAt(*d, "whites")) {
      Read(*w, "whitelists", v.Default.Whites.Whitelists);
      Read(*w, "proxy_whitelists", v.Default.Whites.ProxyWhitelists);
    }
  }
  if (const auto* cols = json::ObjectAt(o, "columns")) {
    std::map<std::int64_t, ColumnModel> m;
    for (const auto& kv : *cols) {
      std::int64_t id = 0;
      try {
        id = std::stoll(std::string(kv.key()));
      } catch (...) {
        continue;
      }
      ColumnModel c;
      FromJson(kv.value(), c);
      m[id] = c;
    }
    v.Columns = std::move(m);
  }
  if (const auto* lists = json::ArrayAt(o, "proxy_lists")) {
    v.ProxyListsKnown = true;
    for (const auto& e : *lists) {
      if (!e.is_object()) continue;
      ProxyLists p;
      FromJson(e, p, secrets);
      v.ProxyLists.push_back(std::move(p));
    }
  }
  if (const auto* bt = json::ObjectAt(o, "browser_type")) {
    v.BrowserType.Chrome = ReadSettings(*bt, "chrome");
    v.BrowserType.Edge = ReadSettings(*bt, "edge");
  }
}

void FromJson(const bj::value& j, InitFileDefaults& v) {
  if (!j.is_object()) return;
  Read(j.get_object(), "version", v.Version);
  Read(j.get_object(), "test_url", v.TestUrl);
}

}  // namespace vostek::config
