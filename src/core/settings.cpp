#include "core/settings.hpp"

#include "core/user_settings.hpp"
#include "platform/environment.hpp"
#include "platform/resources.hpp"
#include "platform/read_whole_file.hpp"
#include "util/json.hpp"
#include "util/text.hpp"

namespace vostek::core {
namespace {

Settings current;

void Override(const char* env, std::string& field) {
  if (auto v = platform::EnvironmentValue(env)) field = *v;
}

void Override(const char* env, std::int64_t& field) {
  std::int64_t n = 0;
  if (auto v = platform::EnvironmentValue(env); v && text::ParseInt(*v, n)) field = n;
}

void Override(const char* env, bool& field) {
  if (auto v = platform::EnvironmentValue(env)) field = *v == "1" || *v == "true";
}

// Reads the keys an object holds into the settings; keys it lacks keep their value.
void ReadKeys(const boost::json::object& o, Settings& s) {
  json::Read(o, "account_service_url", s.accountServiceUrl);
  json::Read(o, "product_service_url", s.productServiceUrl);
  json::Read(o, "help_center_url", s.helpCenterUrl);
  json::Read(o, "ip_info_url", s.ipInfoUrl);
  json::Read(o, "monitor_port", s.monitorPort);
  json::Read(o, "account_service_timeout_seconds", s.accountServiceTimeoutSeconds);
  json::Read(o, "port_test_timeout_seconds", s.portTestTimeoutSeconds);
  json::Read(o, "proxy_handshake_timeout_seconds", s.proxyHandshakeTimeoutSeconds);
  json::Read(o, "upstream_handshake_in_one_write", s.upstreamHandshakeInOneWrite);
  json::Read(o, "open_browser", s.openBrowser);
  json::Read(o, "startup_pause_ms", s.startupPauseMs);
  json::Read(o, "inspect_extra_ca_file", s.inspectExtraCaFile);
  json::Read(o, "inspect_trust_store", s.inspectTrustStore);
  json::Read(o, "inspect_max_body_bytes", s.inspectMaxBodyBytes);
  json::Read(o, "worker_threads", s.workerThreads);
}

}  // namespace

void LoadSettings(const std::string& path) {
  Settings s;
  std::string body;
  if (ReadWholeFile(path, body)) {
    if (auto v = json::Parse(body); v && v->is_object()) ReadKeys(v->get_object(), s);
  }
  // The user's own file over the shipped one, the environment over both.
  ReadKeys(ReadUserSettings(), s);
  Override("VOSTEK_ACCOUNT_SERVICE_URL", s.accountServiceUrl);
  Override("VOSTEK_PRODUCT_SERVICE_URL", s.productServiceUrl);
  Override("VOSTEK_HELP_CENTER_URL", s.helpCenterUrl);
  Override("VOSTEK_IP_INFO_URL", s.ipInfoUrl);
  Override("VOSTEK_MONITOR_PORT", s.monitorPort);
  Override("VOSTEK_ACCOUNT_SERVICE_TIMEOUT_SECONDS", s.accountServiceTimeoutSeconds);
  Override("VOSTEK_PORT_TEST_TIMEOUT_SECONDS", s.portTestTimeoutSeconds);
  Override("VOSTEK_PROXY_HANDSHAKE_TIMEOUT_SECONDS", s.proxyHandshakeTimeoutSeconds);
  Override("VOSTEK_UPSTREAM_HANDSHAKE_IN_ONE_WRITE", s.upstreamHandshakeInOneWrite);
  Override("VOSTEK_OPEN_BROWSER", s.openBrowser);
  Override("VOSTEK_STARTUP_PAUSE_MS", s.startupPauseMs);
  Override("VOSTEK_INSPECT_EXTRA_CA_FILE", s.inspectExtraCaFile);
  Override("VOSTEK_INSPECT_TRUST_STORE", s.inspectTrustStore);
  Override("VOSTEK_INSPECT_MAX_BODY_BYTES", s.inspectMaxBodyBytes);
  Override("VOSTEK_WORKER_THREADS", s.workerThreads);
  current = s;
}

void LoadSettings() { LoadSettings(platform::ResourcePath("config/settings.json")); }

const Settings& GetSettings() { return current; }

namespace {
std::string IpInfoWithScheme(const char* scheme) {
  std::string url = current.ipInfoUrl;
  if (url.empty()) return url;
  size_t sep = url.find("://");
  std::string rest = sep == std::string::npos ? url : url.substr(sep + 3);
  return std::string(scheme) + "://" + rest;
}
}  // namespace

std::string IpInfoHttpUrl() { return IpInfoWithScheme("http"); }
std::string IpInfoHttpsUrl() { return IpInfoWithScheme("https"); }

}  // namespace vostek::core
