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

// POST /api/check_cert: code 0 always, the outcome in msg, data true only for "OK".
Response CheckCert(const Request& request);

// GET /api/cert/download: the signing certificate as a PEM file, to install as trusted.
Response DownloadCert(const Request& request);

}  // namespace vostek::api
