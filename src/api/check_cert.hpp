// Whether the system trusts the inspection ports' signing certificate, and its download.
#pragma once
#include <string>

#include "api/http_types.hpp"

namespace vostek::api {

struct CertCheck {
  bool trusted = false;
  std::string message;  // "OK", "Fail" or what went wrong
};

// Verifies the PEM certificate against the trusted roots as a server certificate at the current
// time. trustStore empty: the system's roots; otherwise a CA file or a hashed CA folder in their place.
CertCheck CheckCertificatePem(const std::string& certPem, const std::string& trustStore);

// Whether the browsers of this machine trust the signing certificate: on Linux the user's NSS
// database, which Chrome, Chromium and Edge read (not OpenSSL's system store).
struct BrowserTrustCheck {
  bool trusted = false;
  std::string store;  // which store was checked, for the page
  std::string error;  // why it could not be checked; empty otherwise
};
BrowserTrustCheck CheckBrowserTrust();

// POST /api/check_cert: code 0 always, the outcome in msg, data true only for "OK". It checks
// the configured trust store when one is set, else the store the browsers trust.
Response CheckCert(const Request& request);

// POST /api/cert/browser_trust: field "action" = "trust" adds the signing certificate to the
// browsers' store, "untrust" removes it, anything else only reads the state. Data: "trusted",
// "store" (which store); code -1 with what to do when the change fails.
Response BrowserTrust(const Request& request);

// GET /api/cert/download: the signing certificate as a PEM file, to install as trusted.
Response DownloadCert(const Request& request);

}  // namespace vostek::api
