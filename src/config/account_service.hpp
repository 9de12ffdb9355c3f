// The vendor's account service: get_config (the account's saved port list and browser
// settings) and set_config (our port list pushed back). Calls block for up to their time-out:
// make them on the blocking pool, never on the worker threads. Without a configured address
// every call is skipped with a console line.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "config/models.hpp"

namespace vostek::config {

using FormFields = std::map<std::string, std::string>;

struct PostResult {
  bool ok = false;
  std::string body;   // the whole reply body, whatever the HTTP status
  std::string error;  // transport failure
};

// Multipart form POST bounded as a whole by the time-out.
PostResult PostFormData(const std::string& url, std::int64_t timeoutSeconds, const FormFields& fields);

// The get_config reply. Data holds the decoded bytes of each Base64 document.
struct ProxyResponse {
  std::int64_t Code = 0;
  bool Success = false;
  std::string Msg;
  std::string RequestIp;
  std::map<std::string, std::string> Data;
};

// Keys are matched without regard to letter case. nullopt when the text is not such a reply
// (not JSON, no "code", a member of the wrong type, a document that is not Base64).
std::optional<ProxyResponse> DecodeProxyResponse(std::string_view body);

// The port records of a "proxy_lists" document (an object keyed by port); records that are no
// objects are skipped. A record without a port takes the port of its key.
std::optional<std::vector<ProxyLists>> DecodeProxyListsDocument(std::string_view document);
// The "chrome" list of a "browser_type" document.
std::optional<std::vector<BrowserSetting>> DecodeChromeList(std::string_view document);

// get_config with the session; nullopt when the service is not set, cannot be reached or its
// reply does not decode.
std::optional<ProxyResponse> GetConfig(const std::string& session);

// set_config with the fields; the outcome is dropped.
void PushToAccountService(const FormFields& fields);

// The account's port list is known for this session: fetched from the service, or made here.
// Until then no push sends an empty "proxy_lists" for the session, which would replace the
// account's saved list with nothing.
void MarkPortListKnown(const std::string& session);
bool PortListKnown(const std::string& session);

// Starts set_config in a task of its own (on the blocking pool) and returns at once. An empty
// port list for a session whose list is not known is not sent, and nothing is sent while a
// stored secret cannot be read with this user's key (one console line says so).
void PushInBackground(FormFields fields);

// Installs the push of the periodic save pass.
void InstallAccountPush();

}  // namespace vostek::config
