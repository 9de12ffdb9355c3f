#include "config/account_service.hpp"

#include <boost/asio/post.hpp>
#include <boost/json/object.hpp>
#include <atomic>
#include <mutex>
#include <set>

#include "core/runtime.hpp"
#include "core/settings.hpp"
#include "config/save.hpp"
#include "config/port_store.hpp"
#include "platform/http_client.hpp"
#include "platform/protect.hpp"
#include "platform/console.hpp"
#include "util/json.hpp"
#include "util/text.hpp"

namespace vostek::config {
namespace {

// An answer of the account service holds the account's port documents; a bigger one is no
// answer of that service, and is not held whole.
constexpr std::size_t kAccountServiceAnswerCap = 8 * 1024 * 1024;

std::mutex knownMutex;
std::set<std::string> knownSessions;

// The address of a call, or empty (with a console line, once per call) when the service is
// not configured.
std::string CallUrl(const char* path, std::atomic<bool>& warned) {
  std::string base = core::GetSettings().accountServiceUrl;
  while (!base.empty() && base.back() == '/') base.pop_back();
  if (base.empty()) {
    if (!warned.exchange(true)) {
      console::Line(std::string("The account service address is not set; ") + path + " calls are skipped");
    }
    return {};
  }
  return base + path;
}

std::atomic<bool> warnedGet{false};
std::atomic<bool> warnedSet{false};
std::atomic<bool> saidSealed{false};

// While a stored secret cannot be read, a push would replace the account's passwords or send
// without a session: the account keeps what it has until the secrets are readable again. Said
// once each time this begins.
bool PushHeldForSealedSecrets() {
  bool sealed = Ports().AnySecretSealed();
  if (!sealed) {
    saidSealed = false;
    return false;
  }
  if (!saidSealed.exchange(true)) {
    console::Line(
        "The port list is not sent to the account service: some saved passwords or the session "
        "cannot be read with the key file " +
        platform::SecretKeyPath());
  }
  return true;
}

}  // namespace

PostResult PostFormData(const std::string& url, std::int64_t timeoutSeconds, const FormFields& fields) {
  PostResult result;
  result.ok = platform::HttpPostMultipart(url, fields, kAccountServiceAnswerCap, result.body, result.error,
                                          static_cast<long>(timeoutSeconds));
  return result;
}

std::optional<ProxyResponse> DecodeProxyResponse(std::string_view body) {
  auto parsed = json::Parse(body);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  ProxyResponse r;
  bool hasCode = false;
  for (const auto& [key, value] : parsed->get_object()) {
    std::string k = text::ToLower(key);
    if (k == "code") {
      if (value.is_int64()) r.Code = value.get_int64();
      else if (value.is_uint64() && value.get_uint64() <= INT64_MAX)
        r.Code = static_cast<std::int64_t>(value.get_uint64());
      else if (!value.is_null()) return std::nullopt;
      hasCode = hasCode || !value.is_null();
    } else if (k == "success") {
      if (value.is_bool()) r.Success = value.get_bool();
      else if (!value.is_null()) return std::nullopt;
    } else if (k == "msg" || k == "requestip") {
      std::string& field = k == "msg" ? r.Msg : r.RequestIp;
      if (value.is_string()) field = std::string(value.get_string());
      else if (!value.is_null()) return std::nullopt;
    } else if (k == "data") {
      if (value.is_null()) continue;
      if (!value.is_object()) return std::nullopt;
      r.Data.clear();
      for (const auto& [name, doc] : value.get_object()) {
        if (doc.is_null()) {
          r.Data[std::string(name)] = "";
          continue;
        }
        std::string bytes;
        if (!doc.is_string() || !text::Base64Decode(doc.get_string(), bytes)) return std::nullopt;
        r.Data[std::string(name)] = std::move(bytes);
      }
    }
  }
  if (!hasCode) return std::nullopt;
  return r;
}

std::optional<std::vector<ProxyLists>> DecodeProxyListsDocument(std::string_view document) {
  auto parsed = json::Parse(document);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  std::vector<ProxyLists> records;
  for (const auto& [key, value] : parsed->get_object()) {
    if (!value.is_object()) continue;
    ProxyLists record;
    FromJson(value, record);
    if (record.Port == 0) record.Port = text::IntOrZero(key);
    if (record.Port < 1 || record.Port > 65535) continue;
    records.push_back(std::move(record));
  }
  return records;
}

std::optional<std::vector<BrowserSetting>> DecodeChromeList(std::string_view document) {
  auto parsed = json::Parse(document);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  std::vector<BrowserSetting> list;
  if (const auto* chrome = json::ArrayAt(parsed->get_object(), "chrome")) {
    for (const auto& e : *chrome) {
      if (!e.is_object()) continue;
      BrowserSetting s;
      FromJson(e, s);
      list.push_back(std::move(s));
    }
  }
  return list;
}

std::optional<ProxyResponse> GetConfig(const std::string& session) {
  std::string url = CallUrl("/proxy_manage/get_config", warnedGet);
  if (url.empty()) return std::nullopt;
  PostResult r = PostFormData(url, core::GetSettings().accountServiceTimeoutSeconds, {{"session", session}});
  if (!r.ok) {
    console::Line(r.error);
    return std::nullopt;
  }
  return DecodeProxyResponse(r.body);
}

void PushToAccountService(const FormFields& fields) {
  std::string url = CallUrl("/proxy_manage/set_config", warnedSet);
  if (url.empty()) return;
  PostFormData(url, core::GetSettings().accountServiceTimeoutSeconds, fields);
}

void MarkPortListKnown(const std::string& session) {
  std::lock_guard lock(knownMutex);
  knownSessions.insert(session);
}

bool PortListKnown(const std::string& session) {
  std::lock_guard lock(knownMutex);
  return knownSessions.count(session) != 0;
}

void PushInBackground(FormFields fields) {
  if (PushHeldForSealedSecrets()) return;
  auto it = fields.find("proxy_lists");
  const std::string session = fields.count("session") ? fields.at("session") : std::string();
  if (it != fields.end()) {
    if (it->second == "{}") {
      if (!PortListKnown(session)) return;
    } else {
      // The account holds our list from now on; emptying it later is the user's doing.
      MarkPortListKnown(session);
    }
  }
  boost::asio::post(core::BlockingPool(), [fields = std::move(fields)] { PushToAccountService(fields); });
}

void InstallAccountPush() {
  SetPushHandler([](PushFields f) {
    // The pass pushes only a port list that is known here (loaded, fetched or made), which is
    // then the session's list, also when it is empty.
    MarkPortListKnown(f.session);
    PushInBackground({{"session", f.session}, {"proxy_lists", f.proxyLists}, {"browser_type", f.browserType}});
  });
}

}  // namespace vostek::config
