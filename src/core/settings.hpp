// Settings whose values are ours to choose: addresses of the vendor's services, the monitoring
// WebSocket port and time-outs. Read from the shipped config/settings.json, then from the user's own
// settings file (user_settings.hpp), whose keys override it; each may be overridden by an
// environment variable (VOSTEK_ followed by the key in capitals), which is how tests run side
// by side. An empty service address means that service is not used.
#pragma once
#include <cstdint>
#include <string>

namespace vostek::core {

struct Settings {
  std::string accountServiceUrl;                   // account_service_url
  std::string productServiceUrl;                   // product_service_url
  std::string helpCenterUrl;                       // help_center_url
  std::string ipInfoUrl;                           // ip_info_url
  std::int64_t monitorPort = 1122;                 // monitor_port
  std::int64_t accountServiceTimeoutSeconds = 10;  // account_service_timeout_seconds
  std::int64_t portTestTimeoutSeconds = 30;        // port_test_timeout_seconds
  // proxy_handshake_timeout_seconds: how long a proxy port waits for a client's first bytes (and,
  // on a kept HTTP-proxy connection, for its next request), and for the upstream server's
  // connection and SOCKS5 handshake. An established tunnel has no time limit.
  std::int64_t proxyHandshakeTimeoutSeconds = 30;
  // upstream_handshake_in_one_write: a port sends the upstream SOCKS5 server its greeting (offering
  // only the user name and password login), the login and the connect request in one write and
  // then reads the three answers, which saves two round trips a session. Off by default: a server
  // that reads one message per packet and drops the rest would hang or refuse such a client.
  bool upstreamHandshakeInOneWrite = false;
  bool openBrowser = true;             // open_browser: open the interface at start
  std::int64_t startupPauseMs = 3000;  // startup_pause_ms: the pauses before the product calls and the page
  // Inspection ports: a PEM file of CA certificates trusted for the sites besides the system's
  // roots (inspect_extra_ca_file), a CA file or hashed folder used in place of the system's roots
  // by the certificate check (inspect_trust_store), and how much of each body the capture and the
  // console block keep (inspect_max_body_bytes): bodies of any size stream through, and a longer
  // one is kept cut, marked as cut.
  std::string inspectExtraCaFile;
  std::string inspectTrustStore;
  std::int64_t inspectMaxBodyBytes = 1024 * 1024;
  // worker_threads: threads that run the sessions; 0 picks WorkerCount of the processors. Tests
  // set it to have sessions meet on different threads on a small machine.
  std::int64_t workerThreads = 0;
};

// The IP-information page in its plain-HTTP and HTTPS forms (the setting may be written with
// either scheme or none); empty when the setting is empty.
std::string IpInfoHttpUrl();
std::string IpInfoHttpsUrl();

// The shipped file is config/settings.json of the resource folder (platform/resources.hpp).
void LoadSettings();
void LoadSettings(const std::string& shippedPath);
const Settings& GetSettings();

}  // namespace vostek::core
