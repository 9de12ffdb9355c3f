// The records of the configuration document and the port record, with their JSON forms.
#pragma once
#include <boost/json/value.hpp>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vostek::config {

namespace bj = boost::json;

// How secrets are written: in the data files they are protected; in a backup the user asked for
// they are plain, with a sealed value kept in its stored form; everywhere else plain, with a
// sealed value written empty.
enum class Secrets { Plain, Protected, Backup };

struct DefaultWhitelists {
  std::string Whitelists;       // "whitelists"
  std::string ProxyWhitelists;  // "proxy_whitelists"
};

struct DefaultConfiguration {
  std::string Version;
  std::string AccountId;
  std::string TestUrl;
  std::string Session;
  DefaultWhitelists Whites;
  // In memory only: a stored session that this user's key does not open (Session is then
  // empty: signed out). It is written back as it was until a new session replaces it.
  std::string SealedSession;
};

struct BlackWhite {
  bool IpEnable = false;
  bool DomainEnable = false;
  std::int64_t IpMode = 0;
  std::int64_t DomainMode = 0;
  std::string IpWhite;
  std::string IpBlack;
  std::string DomainWhite;
  std::string DomainBlack;
};

struct RulesConfig {
  std::string Action;
  std::string ActionType;
  std::string TriggerType;
  std::string Value;    // standard Base64
  std::string Regular;  // standard Base64; empty when not a valid pattern
};

struct ProxyLists {
  std::int64_t Port = 0;
  std::int64_t HttpPort = 0;
  std::string Host;
  std::string Name;
  std::string User;
  std::string Username;
  std::string Password;
  std::string Country;   // omitted when empty
  std::string City;      // omitted when empty
  std::string Sessid;    // omitted when empty
  std::string SessTime;  // omitted when empty
  std::string Server;
  std::string Status;
  std::int64_t ConnectNum = 0;
  std::int64_t ConnectSuccess = 0;
  std::int64_t ConnectFlows = 0;
  config::BlackWhite BlackWhite;
  std::string ExtProxies;                    // omitted when empty
  std::map<std::string, RulesConfig> Rules;  // null when empty
  std::string TestUrl;
  std::int64_t PortStatus = 0;
  std::int64_t ChromeOpenStatus = 0;
  std::int64_t EdgeOpenStatus = 0;
  std::int64_t ChromeSetting = 0;
  std::int64_t EdgeSetting = 0;
  // Minutes between automatic fresh sessions; 0 (omitted) means none.
  std::int64_t SessionRefreshMinutes = 0;
  // In memory only: when the port last got a fresh session (by hand or on schedule); the
  // epoch means not since the program started.
  std::chrono::steady_clock::time_point SessionRenewedAt{};
  // In memory only: a stored password that this user's key does not open (Password is then
  // empty). It is written back as it was; the port carries no traffic until the password is
  // entered again.
  std::string SealedPassword;
};

struct BrowserSetting {
  std::int64_t Port = 0;
  std::string Browser;
  std::string BrowserAddress;
  std::string BrowserCacheAddress;
  std::int64_t Incognito = 0;
  std::int64_t CloseOther = 0;
  std::string Header;
  std::string Language;
  std::string Mode;
};

struct BrowserType {
  std::vector<BrowserSetting> Chrome;  // null when empty
  std::vector<BrowserSetting> Edge;    // null when empty
};

struct ColumnModel {
  std::int64_t Id = 0;
  std::string Name;
  std::string NameEn;
  std::string NameZhTw;
  std::string NameFr;
  std::string NameVi;
  std::string NameEs;
  std::string Code;
  std::int64_t Show = 0;
};

struct ProxyConfiguration {
  DefaultConfiguration Default;
  std::optional<std::map<std::int64_t, ColumnModel>> Columns;  // null when never set
  std::vector<config::ProxyLists> ProxyLists;                  // null when empty
  config::BrowserType BrowserType;
  // The document held a port list (an array, empty or not). An empty list that was written as
  // [] is the user's own emptied list; null means none was ever known.
  bool ProxyListsKnown = false;
};

struct InitFileDefaults {
  std::string Version;
  std::string TestUrl;
};

// In memory only: the upstream login of an open port.
struct UserConnectInfo {
  std::int64_t IsUsed = 1;
  std::string Server;
  std::string Username;
  std::string Password;
  bool PasswordSealed = false;  // the port's password must be entered again
};

// The number of stored secrets of a document that this user's key does not open.
std::size_t SealedSecretCount(const ProxyConfiguration& doc);

bj::value ToJson(const BlackWhite& v);
bj::value ToJson(const RulesConfig& v);
bj::value ToJson(const std::map<std::string, RulesConfig>& rules);
bj::value ToJson(const ProxyLists& v, Secrets secrets = Secrets::Plain);
bj::value ToJson(const BrowserSetting& v);
bj::value ToJson(const std::vector<BrowserSetting>& list);
bj::value ToJson(const BrowserType& v);
bj::value ToJson(const ColumnModel& v);
bj::value ToJson(const DefaultConfiguration& v, Secrets secrets = Secrets::Plain);
bj::value ToJson(const ProxyConfiguration& v, Secrets secrets = Secrets::Plain);

// Readers take any JSON value; fields of the wrong type are skipped. Secrets::Protected
// unprotects the secret fields (a value that does not unprotect is kept as it is).
void FromJson(const bj::value& j, BlackWhite& v);
void FromJson(const bj::value& j, RulesConfig& v);
void FromJson(const bj::value& j, ProxyLists& v, Secrets secrets = Secrets::Plain);
void FromJson(const bj::value& j, BrowserSetting& v);
void FromJson(const bj::value& j, ColumnModel& v);
void FromJson(const bj::value& j, ProxyConfiguration& v, Secrets secrets = Secrets::Plain);
void FromJson(const bj::value& j, InitFileDefaults& v);

}  // namespace vostek::config
