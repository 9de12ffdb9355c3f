#include "api/check_cert.hpp"

#include <boost/json/object.hpp>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <cstring>
#include <memory>

#include "core/settings.hpp"
#include "config/files.hpp"
#include "inspect/signing_ca.hpp"
#include "platform/browser_trust.hpp"

namespace vostek::api {
namespace {

std::string ErrorText() {
  unsigned long e = ERR_get_error();
  ERR_clear_error();
  if (e == 0) return "unknown error";
  char buf[256];
  ERR_error_string_n(e, buf, sizeof buf);
  return buf;
}

// The certificate as the signing CA has it; the first call of the process makes the pair.
std::string SigningCertPem() {
  std::string pem;
  if (auto load = inspect::LoadSigningCa(); load.ca) return load.ca->certPem;
  ReadWholeFile(inspect::SigningCaCertPath(), pem);
  return pem;
}

// The name our certificate is stored under when the manager puts it in the browsers' store (the
// check finds it under any name).
constexpr const char* kNickname = "Vostek Proxy Manager inspection CA";

boost::json::object TrustData(const BrowserTrustCheck& check) {
  boost::json::object data;
  data["trusted"] = check.trusted;
  data["store"] = check.store;
  if (!check.error.empty()) data["error"] = check.error;
  return data;
}

}  // namespace

BrowserTrustCheck CheckBrowserTrust() {
  BrowserTrustCheck check;
  check.store = platform::BrowserTrustStoreName();
  std::string pem = SigningCertPem();
  if (pem.empty()) {
    check.error = "the inspection certificate is not available";
    return check;
  }
  platform::BrowserTrust t = platform::BrowserTrustOf(pem);
  check.trusted = t.trusted;
  check.error = t.error;
  return check;
}

CertCheck CheckCertificatePem(const std::string& certPem, const std::string& trustStore) {
  ERR_clear_error();
  if (certPem.find("-----BEGIN ") == std::string::npos)
    return {false, "failed to parse PEM block containing the certificate"};
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(certPem.data(), static_cast<int>(certPem.size())),
                                                BIO_free);
  std::unique_ptr<X509, decltype(&X509_free)> cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr), X509_free);
  if (!cert) return {false, "failed to parse certificate: " + ErrorText()};

  std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(), X509_STORE_free);
  int loaded = 0;
  if (trustStore.empty()) loaded = X509_STORE_set_default_paths(store.get());
  else if (config::IsDirectory(trustStore)) loaded = X509_STORE_load_path(store.get(), trustStore.c_str());
  else loaded = X509_STORE_load_file(store.get(), trustStore.c_str());
  if (!store || loaded != 1) return {false, "failed to load system root certificate pool: " + ErrorText()};

  std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> ctx(X509_STORE_CTX_new(), X509_STORE_CTX_free);
  if (!ctx || X509_STORE_CTX_init(ctx.get(), store.get(), cert.get(), nullptr) != 1)
    return {false, "failed to load system root certificate pool: " + ErrorText()};
  X509_STORE_CTX_set_purpose(ctx.get(), X509_PURPOSE_SSL_SERVER);
  bool ok = X509_verify_cert(ctx.get()) == 1;
  ERR_clear_error();
  return ok ? CertCheck{true, "OK"} : CertCheck{false, "Fail"};
}

Response CheckCert(const Request&) {
  std::string trustStore = core::GetSettings().inspectTrustStore;
  if (trustStore.empty()) {
    BrowserTrustCheck browsers = CheckBrowserTrust();
    if (!browsers.error.empty()) return JsonReturn(0, browsers.error, false);
    return JsonReturn(0, browsers.trusted ? "OK" : "Fail", browsers.trusted);
  }
  CertCheck check = CheckCertificatePem(SigningCertPem(), trustStore);
  return JsonReturn(0, check.message, check.trusted);
}

Response BrowserTrust(const Request& request) {
  std::string action = request.Form("action");
  if (action == "trust" || action == "untrust") {
    std::string error;
    if (action == "trust") {
      if (auto load = inspect::LoadSigningCa(); !load.ca) {
        return JsonReturn(-1, "The inspection certificate is not available: " + load.error.Message());
      }
    }
    bool ok = action == "trust" ? platform::TrustInBrowsers(inspect::SigningCaCertPath(), kNickname, error)
                                : platform::UntrustInBrowsers(kNickname, error);
    if (!ok) return JsonReturn(-1, error, TrustData(CheckBrowserTrust()));
  }
  return JsonReturn(0, "success", TrustData(CheckBrowserTrust()));
}

Response DownloadCert(const Request&) {
  std::string pem = SigningCertPem();
  if (pem.empty()) return JsonReturn(-1, "The inspection certificate is not available");
  return Download("vostek-inspection-ca.pem", "application/x-pem-file", std::move(pem));
}

}  // namespace vostek::api
